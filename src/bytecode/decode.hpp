#pragma once
// Decoding one instruction from bytes, with no text: opcode, form, operands, length.
#include <array>
#include <cstdint>

#include "base/bytes.hpp"
#include "bytecode/opcodes.hpp"

namespace vl {

struct TInstruction {
  uint16_t offset = 0;
  uint8_t instructionByte = 0;
  uint8_t opcode = 0;
  bool byteForm = false;
  uint8_t length = 1;
  uint8_t operandCount = 0;
  std::array<int32_t, 3> operands{};  // signed or unsigned as the table says
  // True when the instruction's bytes run past the end of the data; the missing bytes
  // read as 0.
  bool truncated = false;

  // Offset of the next instruction (modulo 65536).
  uint16_t Next() const { return static_cast<uint16_t>(offset + length); }
  // Target of a relative first operand: the next instruction's offset plus R.
  uint16_t RelativeTarget() const { return static_cast<uint16_t>(Next() + operands[0]); }
};

namespace decode_detail {

// No instruction is longer than this: an opcode byte and two words, or a word and two bytes.
// The decoder reads that many bytes whatever the instruction.
inline constexpr uint64_t kLongestInstruction = 5;

template <bool kChecked>
inline TInstruction Decode(const TByteView& data, uint16_t offset) {
  const uint8_t* raw = data.Data();
  auto byteAt = [&](uint64_t p) -> uint32_t { return kChecked ? data.At(p) : raw[p]; };
  TInstruction ins;
  ins.offset = offset;
  ins.instructionByte = static_cast<uint8_t>(byteAt(offset));
  ins.opcode = OpcodeOf(ins.instructionByte);
  ins.byteForm = IsByteForm(ins.instructionByte);
  const TInstructionLayout& layout = InstructionLayouts[ins.instructionByte];
  ins.operandCount = layout.operandCount;
  ins.length = layout.length;
  // Every operand lies in the four bytes after the instruction byte: each is cut out of
  // them the same way, with no branch on its size or sign.
  const uint64_t p = uint64_t{offset} + 1;
  const uint32_t after = byteAt(p) | byteAt(p + 1) << 8 | byteAt(p + 2) << 16 | byteAt(p + 3) << 24;
  for (size_t i = 0; i < ins.operands.size(); ++i) ins.operands[i] = layout.operands[i].From(after);
  ins.truncated = uint64_t{offset} + layout.length > data.Size();
  return ins;
}

}  // namespace decode_detail

inline TInstruction DecodeInstruction(const TByteView& data, uint16_t offset) {
  // Away from the end of the data every byte the instruction can have is there to read.
  if (uint64_t{offset} + decode_detail::kLongestInstruction <= data.Size())
    return decode_detail::Decode<false>(data, offset);
  return decode_detail::Decode<true>(data, offset);
}

}  // namespace vl
