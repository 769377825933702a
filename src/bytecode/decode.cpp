#include "bytecode/decode.hpp"

namespace vl {
namespace {

// No instruction is longer than this: an opcode byte and two words, or a word and two bytes.
constexpr uint64_t kLongestInstruction = 5;

template <bool kChecked>
TInstruction Decode(const TByteView& data, const uint8_t* raw, uint16_t offset) {
  auto byteAt = [&](uint64_t p) -> uint8_t { return kChecked ? data.At(p) : raw[p]; };
  TInstruction ins;
  ins.offset = offset;
  ins.instructionByte = byteAt(offset);
  ins.opcode = OpcodeOf(ins.instructionByte);
  ins.byteForm = IsByteForm(ins.instructionByte);
  const TOpcodeInfo& info = ins.Info();
  ins.operandCount = info.operandCount;
  uint64_t p = uint64_t{offset} + 1;
  for (unsigned i = 0; i < info.operandCount; ++i) {
    const TOperandSpec layout = info.operands[i];
    if (layout.size == TOperandSize::Byte || ins.byteForm) {
      const uint8_t b = byteAt(p);
      ins.operands[i] = layout.isSigned ? static_cast<int8_t>(b) : b;
      p += 1;
    } else {
      const auto w = static_cast<uint16_t>(byteAt(p) | (byteAt(p + 1) << 8));
      ins.operands[i] = layout.isSigned ? static_cast<int16_t>(w) : w;
      p += 2;
    }
  }
  ins.length = static_cast<uint8_t>(p - offset);
  ins.truncated = p > data.Size();
  return ins;
}

}  // namespace

TInstruction DecodeInstruction(const TByteView& data, uint16_t offset) {
  // Away from the end of the data every byte the instruction can have is there to read.
  if (uint64_t{offset} + kLongestInstruction <= data.Size()) return Decode<false>(data, data.Data(), offset);
  return Decode<true>(data, data.Data(), offset);
}

}  // namespace vl
