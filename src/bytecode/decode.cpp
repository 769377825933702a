#include "bytecode/decode.hpp"

namespace vl {

TInstruction DecodeInstruction(const TByteView& data, uint16_t offset) {
  TInstruction ins;
  ins.offset = offset;
  ins.instructionByte = data.At(offset);
  ins.opcode = OpcodeOf(ins.instructionByte);
  ins.byteForm = IsByteForm(ins.instructionByte);
  const TOpcodeInfo& info = ins.Info();
  ins.operandCount = info.operandCount;
  uint64_t p = uint64_t{offset} + 1;
  for (unsigned i = 0; i < info.operandCount; ++i) {
    const TOperandSpec layout = info.operands[i];
    const bool oneByte = layout.size == TOperandSize::Byte || ins.byteForm;
    if (oneByte) {
      const uint8_t b = data.At(p);
      ins.operands[i] = layout.isSigned ? static_cast<int8_t>(b) : b;
      p += 1;
    } else {
      const uint16_t w = data.Word(p);
      ins.operands[i] = layout.isSigned ? static_cast<int16_t>(w) : w;
      p += 2;
    }
  }
  ins.length = static_cast<uint8_t>(p - offset);
  ins.truncated = p > data.Size();
  return ins;
}

}  // namespace vl
