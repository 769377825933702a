#pragma once
// How the line of each instruction byte is made, worked out once from the opcode table: the
// line's fixed start (indent and mnemonic), the instruction's length, where its operands lie
// and which form of line it takes. The routine walk and the instruction text share it.
#include <array>
#include <cstdint>
#include <string_view>

#include "base/line_room.hpp"
#include "bytecode/decode.hpp"

namespace vl {

// How each instruction byte's line is made, worked out once from the opcode table.
enum TLineForm : uint8_t {
  lfBare,    // the mnemonic alone (no operands)
  lfRet,     // ret: the mnemonic alone, and maybe the routine's end
  lfValue,   // one value operand: ldi, pushi, &rest and the variable accesses
  lfBranch,  // bt, bnt, jmp: the target's label
  lfSend,    // send, self: the argument byte count, and an empty line
  lfCallk,   // callk: the kernel's name and the argument byte count, and an empty line
  lfOther,   // the rest, written out of line from a whole decoded instruction
};
struct alignas(32) TLinePlan {  // 32 bytes: found by a shift
  char start[kLineStartRoom] = {};  // "\t\t    " and the mnemonic, zero-padded: copied whole
  uint8_t startLength = 0;
  uint8_t length = 1;  // the instruction's
  TLineForm form = lfOther;
  TOperandField operand;   // the first operand
  TOperandField operand2;  // the second one (lfCallk)
  std::string_view Start() const { return std::string_view(start, startLength); }
};
static_assert(sizeof(TLinePlan) == 32);

// The plan of every instruction byte; with the wide frames of "2.000.000+".
extern const std::array<TLinePlan, 256> kLinePlans;
extern const std::array<TLinePlan, 256> kWideFrameLinePlans;
inline const std::array<TLinePlan, 256>& LinePlansOf(bool wideFrames) {
  return wideFrames ? kWideFrameLinePlans : kLinePlans;
}

}  // namespace vl
