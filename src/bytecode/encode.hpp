#pragma once
// Encoding one instruction into bytes: the inverse of DecodeInstruction, from the same
// instruction layouts, so that decoding what was encoded gives back the instruction byte and
// its operands.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "bytecode/opcodes.hpp"

namespace vl {

// Whether `value` can be stored in operand `index` of the instruction byte: within the
// field's range, signed or unsigned as the table says (a word field takes any 16-bit value,
// -32768 to 65535).
bool OperandFits(uint8_t instructionByte, unsigned index, int32_t value,
                 const TInstructionLayouts& layouts = InstructionLayouts);

// Appends the instruction byte and its operands, little-endian, to `out`. Gives false (and
// appends nothing) when the operand count is not the instruction's or an operand does not fit.
// `layouts`: WideFrameLayouts for SCI2's two-byte frames.
bool EncodeInstruction(uint8_t instructionByte, std::span<const int32_t> operands, std::vector<uint8_t>& out,
                       const TInstructionLayouts& layouts = InstructionLayouts);

// Writes the instruction byte and its operands, little-endian, at `at` (room for the
// layout's length) and gives the place after them. Each operand must fit its field already
// (OperandFits); nothing is checked.
inline uint8_t* WriteInstruction(uint8_t instructionByte, const int32_t* operands, uint8_t* at,
                                 const TInstructionLayouts& layouts = InstructionLayouts) {
  const TInstructionLayout& layout = layouts[instructionByte];
  *at++ = instructionByte;
  for (unsigned i = 0; i < layout.operandCount; ++i) {
    const auto value = static_cast<uint32_t>(operands[i]);
    *at++ = static_cast<uint8_t>(value);
    if (layout.operands[i].mask == 0xFFFF) *at++ = static_cast<uint8_t>(value >> 8);
  }
  return at;
}

// The opcode of a mnemonic as the opcode table spells it ("lofsa", "+at", "&rest"), or none.
std::optional<uint8_t> OpcodeNamed(std::string_view mnemonic);

// The instruction byte of an opcode in the byte (low bit set) or the word form.
constexpr uint8_t InstructionByteOf(uint8_t opcode, bool byteForm) {
  return static_cast<uint8_t>(opcode << 1 | (byteForm ? 1 : 0));
}

// Whether the opcode has a word and a byte form that differ (an operand the size bit governs).
bool HasTwoForms(uint8_t opcode);

}  // namespace vl
