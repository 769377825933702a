#include "bytecode/encode.hpp"

#include <array>

namespace vl {

bool OperandFits(uint8_t instructionByte, unsigned index, int32_t value, const TInstructionLayouts& layouts) {
  const TInstructionLayout& layout = layouts[instructionByte];
  if (index >= layout.operandCount) return false;
  const TOperandField& field = layout.operands[index];
  const int32_t mask = field.mask;
  if (field.signBit != 0) {
    const int32_t low = -static_cast<int32_t>(field.signBit);
    // A signed word also takes its unsigned spelling (an offset written as 0xFFFE).
    const int32_t high = field.mask == 0xFFFF ? mask : static_cast<int32_t>(field.signBit) - 1;
    return value >= low && value <= high;
  }
  // An unsigned word also takes a negative number as its 16-bit two's complement.
  const int32_t low = field.mask == 0xFFFF ? -0x8000 : 0;
  return value >= low && value <= mask;
}

bool EncodeInstruction(uint8_t instructionByte, std::span<const int32_t> operands, std::vector<uint8_t>& out,
                       const TInstructionLayouts& layouts) {
  const TInstructionLayout& layout = layouts[instructionByte];
  if (operands.size() != layout.operandCount) return false;
  for (unsigned i = 0; i < layout.operandCount; ++i)
    if (!OperandFits(instructionByte, i, operands[i], layouts)) return false;
  const size_t at = out.size();
  out.resize(at + layout.length);
  WriteInstruction(instructionByte, operands.data(), out.data() + at, layouts);
  return true;
}

std::optional<uint8_t> OpcodeNamed(std::string_view mnemonic) {
  if (mnemonic.empty()) return std::nullopt;
  // The names by their first character, so that a lookup compares a few names, not 128.
  static const std::array<std::vector<uint8_t>, 256> kByFirst = [] {
    std::array<std::vector<uint8_t>, 256> table;
    for (unsigned op = 0; op < OpcodeTable.size(); ++op)
      if (!OpcodeTable[op].name.empty())
        table[static_cast<unsigned char>(OpcodeTable[op].name[0])].push_back(static_cast<uint8_t>(op));
    return table;
  }();
  for (const uint8_t op : kByFirst[static_cast<unsigned char>(mnemonic[0])])
    if (OpcodeTable[op].name == mnemonic) return op;
  return std::nullopt;
}

bool HasTwoForms(uint8_t opcode) {
  const TOpcodeInfo& info = OpcodeTable[opcode & 0x7F];
  for (unsigned i = 0; i < info.operandCount; ++i)
    if (info.operands[i].size == TOperandSize::Sized) return true;
  return false;
}

}  // namespace vl
