#pragma once
// Decoding one instruction from bytes, with no text: opcode, form, operands, length.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

// The unchecked decoder reads the instruction byte and the eight bytes after it at once,
// whatever the instruction: every operand of every instruction lies among them.
inline constexpr uint64_t kReadWindow = 9;
static_assert(kLongestInstructionLength <= kReadWindow && kLongestWideInstructionLength <= kReadWindow);

// The eight bytes after the instruction byte at `instruction`, as one little-endian number:
// one load where the machine is little-endian.
inline uint64_t OperandBytes(const uint8_t* instruction) {
  uint64_t bytes = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bytes, instruction + 1, sizeof bytes);
  } else {
    for (unsigned i = 8; i > 0; --i) bytes = bytes << 8 | instruction[i];
  }
  return bytes;
}

template <bool kChecked>
inline TInstruction Decode(const TByteView& data, uint16_t offset, const TInstructionLayouts& layouts) {
  TInstruction ins;
  ins.offset = offset;
  ins.instructionByte = static_cast<uint8_t>(data.At(offset));
  ins.opcode = OpcodeOf(ins.instructionByte);
  ins.byteForm = IsByteForm(ins.instructionByte);
  const TInstructionLayout& layout = layouts[ins.instructionByte];
  ins.operandCount = layout.operandCount;
  ins.length = layout.length;
  // Every operand is cut out of the bytes after the instruction byte the same way, with no
  // branch on its size or sign; near the data's end the missing bytes read as 0.
  uint64_t after = 0;
  if constexpr (kChecked) {
    const uint64_t p = uint64_t{offset} + 1;
    for (unsigned i = layout.length - 1u; i > 0; --i) after = after << 8 | data.At(p + i - 1);
  } else {
    after = OperandBytes(data.Data() + offset);
  }
  for (size_t i = 0; i < ins.operands.size(); ++i) ins.operands[i] = layout.operands[i].From(after);
  ins.truncated = uint64_t{offset} + layout.length > data.Size();
  return ins;
}

}  // namespace decode_detail

// The instruction at `offset`, by the layouts of the generation (by default those of every
// generation up to the split scripts').
inline TInstruction DecodeInstruction(const TByteView& data, uint16_t offset,
                                      const TInstructionLayouts& layouts = InstructionLayouts) {
  // Away from the end of the data every byte the decoder reads is there to read.
  if (uint64_t{offset} + decode_detail::kReadWindow <= data.Size())
    return decode_detail::Decode<false>(data, offset, layouts);
  return decode_detail::Decode<true>(data, offset, layouts);
}

}  // namespace vl
