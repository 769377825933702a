#pragma once
// Decoding for code read instruction after instruction (the decompiler's routines): the same
// instructions DecodeInstruction gives. Each instruction byte has its instruction made ahead
// in a table (everything but the offset and the operands), with the operand fields beside it
// and what the instruction does to the flow of control, so that decoding one is a copy, one
// load of the bytes after it and the operands cut out of them.
#include <array>
#include <cstdint>
#include <vector>

#include "bytecode/decode.hpp"

namespace vl {

// What an instruction does to the flow of control, as the routines' end rule asks.
enum class TRunFlow : uint8_t { Other, Branch, Return };  // Branch: bt, bnt, jmp; Return: ret

struct alignas(64) TRunEntry {
  TInstruction instruction;  // offset and operands 0
  std::array<TOperandField, 3> operands{};
  TRunFlow flow = TRunFlow::Other;
};
using TRunTable = std::array<TRunEntry, 256>;

namespace decode_detail {

inline TRunTable MakeRunTable(const TInstructionLayouts& layouts) {
  TRunTable table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    TRunEntry& e = table[byte];
    const TInstructionLayout& layout = layouts[byte];
    e.instruction.instructionByte = static_cast<uint8_t>(byte);
    e.instruction.opcode = OpcodeOf(static_cast<uint8_t>(byte));
    e.instruction.byteForm = IsByteForm(static_cast<uint8_t>(byte));
    e.instruction.length = layout.length;
    e.instruction.operandCount = layout.operandCount;
    e.operands = layout.operands;
    const uint8_t op = e.instruction.opcode;
    e.flow = op == opBt || op == opBnt || op == opJmp ? TRunFlow::Branch
             : op == opRet                            ? TRunFlow::Return
                                                      : TRunFlow::Other;
  }
  return table;
}

}  // namespace decode_detail

// The table of a generation's layouts: wide frames or not (those of LayoutsOf).
inline const TRunTable& RunTableOf(bool wideFrames) {
  static const TRunTable narrow = decode_detail::MakeRunTable(InstructionLayouts);
  static const TRunTable wide = decode_detail::MakeRunTable(WideFrameLayouts);
  return wideFrames ? wide : narrow;
}

// Appends the instruction at `at` (`offset` in its data), whose table entry is `e`, to
// `list`. Its bytes and the eight after its instruction byte all lie inside the data (offset +
// kReadWindow <= the data's size), so it is never cut short.
inline const TInstruction& DecodeInRun(const uint8_t* at, uint16_t offset, const TRunEntry& e,
                                       std::vector<TInstruction>& list) {
  const uint64_t after = decode_detail::OperandBytes(at);
  TInstruction& ins = list.emplace_back(e.instruction);
  ins.offset = offset;
  // The first operand starts right after the instruction byte; one the instruction does not
  // have has a mask of 0 and stays 0.
  ins.operands[0] = e.operands[0].Extend(after);
  for (unsigned i = 1; i < e.instruction.operandCount; ++i) ins.operands[i] = e.operands[i].From(after);
  return ins;
}

}  // namespace vl
