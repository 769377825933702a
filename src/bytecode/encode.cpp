#include "bytecode/encode.hpp"

#include <array>
#include <vector>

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
  if (mnemonic.empty() || mnemonic.size() > 15) return std::nullopt;
  // The names by a hash of their length and first, second and last characters, so that a
  // lookup compares about one name, not 128 (many share their first character and length:
  // lal, lat, lap, lag, …): bucket k's opcodes are ops[start[k]] up to ops[start[k + 1]].
  constexpr size_t kBuckets = 1024;
  struct TIndex {
    std::array<uint16_t, kBuckets + 1> start{};
    std::vector<uint8_t> ops;
  };
  auto bucket = [](std::string_view name) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(name[i]); };
    return (at(0) * 131u + at(name.size() > 1 ? 1 : 0) * 31u + at(name.size() - 1) * 7u + name.size()) % kBuckets;
  };
  static const TIndex kIndex = [&] {
    TIndex index;
    std::array<std::vector<uint8_t>, kBuckets> buckets;
    for (unsigned op = 0; op < OpcodeTable.size(); ++op) {
      const std::string_view name = OpcodeTable[op].name;
      if (!name.empty() && name.size() <= 15) buckets[bucket(name)].push_back(static_cast<uint8_t>(op));
    }
    for (size_t k = 0; k < buckets.size(); ++k) {
      index.start[k] = static_cast<uint16_t>(index.ops.size());
      index.ops.insert(index.ops.end(), buckets[k].begin(), buckets[k].end());
    }
    index.start[buckets.size()] = static_cast<uint16_t>(index.ops.size());
    return index;
  }();
  const size_t k = bucket(mnemonic);
  for (size_t at = kIndex.start[k]; at < kIndex.start[k + 1]; ++at) {
    const uint8_t op = kIndex.ops[at];
    const std::string_view name = OpcodeTable[op].name;
    if (name.size() != mnemonic.size()) continue;
    size_t i = 0;
    while (i < name.size() && name[i] == mnemonic[i]) ++i;
    if (i == name.size()) return op;
  }
  return std::nullopt;
}

bool HasTwoForms(uint8_t opcode) {
  const TOpcodeInfo& info = OpcodeTable[opcode & 0x7F];
  for (unsigned i = 0; i < info.operandCount; ++i)
    if (info.operands[i].size == TOperandSize::Sized) return true;
  return false;
}

}  // namespace vl
