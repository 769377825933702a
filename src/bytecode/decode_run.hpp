#pragma once
// Decoding for code read instruction after instruction (the decompiler's routines): the same
// instruction as DecodeInstruction gives, written into the caller's instruction (whose
// operands are 0) instead of returned.
#include <cstdint>

#include "bytecode/decode.hpp"

namespace vl {

// Decodes the instruction at `offset` into `ins`, which holds no operands yet (all 0).
inline void DecodeNextInstruction(const TByteView& data, uint16_t offset, const TInstructionLayouts& layouts,
                                  TInstruction& ins) {
  if (uint64_t{offset} + decode_detail::kReadWindow > data.Size()) {
    ins = decode_detail::Decode<true>(data, offset, layouts);
    return;
  }
  const uint8_t* at = data.Data() + offset;
  const uint64_t after = decode_detail::OperandBytes(at);
  const uint8_t byte = at[0];
  const TInstructionLayout& layout = layouts[byte];
  ins.offset = offset;
  ins.instructionByte = byte;
  ins.opcode = OpcodeOf(byte);
  ins.byteForm = IsByteForm(byte);
  ins.length = layout.length;
  ins.operandCount = layout.operandCount;
  // An operand past the count has a mask of 0: it stays 0.
  for (unsigned i = 0; i < layout.operandCount; ++i) ins.operands[i] = layout.operands[i].From(after);
}

}  // namespace vl
