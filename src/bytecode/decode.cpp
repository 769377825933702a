#include "bytecode/decode.hpp"

namespace vl {
namespace {

// No instruction is longer than this: an opcode byte and two words, or a word and two bytes.
constexpr uint64_t kLongestInstruction = 5;

template <bool kChecked>
TInstruction Decode(const TByteView& data, uint16_t offset) {
  const uint8_t* raw = data.Data();
  auto byteAt = [&](uint64_t p) -> uint8_t { return kChecked ? data.At(p) : raw[p]; };
  TInstruction ins;
  ins.offset = offset;
  ins.instructionByte = byteAt(offset);
  ins.opcode = OpcodeOf(ins.instructionByte);
  ins.byteForm = IsByteForm(ins.instructionByte);
  const TInstructionLayout& layout = InstructionLayouts[ins.instructionByte];
  ins.operandCount = layout.operandCount;
  ins.length = layout.length;
  uint64_t p = uint64_t{offset} + 1;
  for (unsigned i = 0; i < layout.operandCount; ++i) {
    const bool isSigned = (layout.signedOperands >> i & 1) != 0;
    if (layout.operandBytes[i] == 1) {
      const uint8_t b = byteAt(p);
      ins.operands[i] = isSigned ? static_cast<int8_t>(b) : b;
      p += 1;
    } else {
      const auto w = static_cast<uint16_t>(byteAt(p) | (byteAt(p + 1) << 8));
      ins.operands[i] = isSigned ? static_cast<int16_t>(w) : w;
      p += 2;
    }
  }
  ins.truncated = p > data.Size();
  return ins;
}

}  // namespace

TInstruction DecodeInstruction(const TByteView& data, uint16_t offset) {
  // Away from the end of the data every byte the instruction can have is there to read.
  if (uint64_t{offset} + kLongestInstruction <= data.Size()) return Decode<false>(data, offset);
  return Decode<true>(data, offset);
}

}  // namespace vl
