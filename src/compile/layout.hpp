#pragma once
// Code -> offsets and bytes: each branch, jmp and call in the byte form while its distance
// lies in -127…127, the word form otherwise, decided again until nothing changes; then the
// bytes.
#include <cstdint>
#include <functional>
#include <vector>

#include "bytecode/opcodes.hpp"
#include "compile/code.hpp"
#include "compile/policy.hpp"

namespace vl::compile {

struct TCodeLayout {
  std::vector<std::vector<uint32_t>> labelOffsets;  // per routine, per label number
  std::vector<uint32_t> routineOffsets;
  uint32_t end = 0;                              // offset just past the last instruction
};

// Takes the routines in file order and the offset where the first starts. Widens the
// relative instructions that need it (and threads jumps when the policy says so); gives
// every routine's and label's offset (an instruction's is the sum of the lengths before it).
TCodeLayout LayOutCode(std::vector<TRoutineCode>& routines, uint32_t base, const TCodePolicy& policy,
                       const TInstructionLayouts& layouts = InstructionLayouts);

// An offset in the script of an object, string or said spec.
using TDataOffsets = std::function<uint32_t(TTarget target, uint32_t index)>;

// The code's bytes (from the layout's base to its end). `dataOperands` gets the position
// (in the script) of every operand that holds a data offset. `relativeData`: lofsa/lofss
// hold the distance from the next instruction (SCI0/SCI1), else the offset itself (SCI1.1).
std::vector<uint8_t> EncodeCode(const std::vector<TRoutineCode>& routines, const TCodeLayout& layout, uint32_t base,
                                const TDataOffsets& data, bool relativeData, std::vector<uint32_t>* dataOperands,
                                const TInstructionLayouts& layouts = InstructionLayouts);

}  // namespace vl::compile
