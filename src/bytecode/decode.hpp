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

  const TOpcodeInfo& Info() const { return OpcodeTable[opcode]; }
  // Offset of the next instruction (modulo 65536).
  uint16_t Next() const { return static_cast<uint16_t>(offset + length); }
  // Target of a relative first operand: the next instruction's offset plus R.
  uint16_t RelativeTarget() const { return static_cast<uint16_t>(Next() + operands[0]); }
};

TInstruction DecodeInstruction(const TByteView& data, uint16_t offset);

}  // namespace vl
