#include "bytecode/code_scan.hpp"

#include "bytecode/decode.hpp"

namespace vl {

void MarkLabelTargets(TScriptContext& ctx, uint16_t blockStart, uint16_t blockEnd) {
  TScriptImage& im = ctx.image;
  const TByteView bytes = im.Bytes();
  const uint8_t* raw = bytes.Data();
  // p runs in 32 bits: an instruction that straddles offset 0xFFFF ends the walk instead
  // of wrapping it round to the start of the data.
  uint32_t p = blockStart;
  // Only the instructions that name a target are looked at more closely; the others are
  // stepped over.
  while (p < blockEnd) {
    const uint8_t instructionByte = bytes.At(p);
    const TInstructionLayout& layout = InstructionLayouts[instructionByte];
    const uint8_t opcode = OpcodeOf(instructionByte);
    if (opcode == opBt || opcode == opBnt || opcode == opJmp || opcode == opLofsa || opcode == opLofss ||
        opcode == opCall) {
      // The target is relative to the next instruction, by the first operand.
      const uint32_t word = p + 3 <= bytes.Size() ? raw[p + 1] | raw[p + 2] << 8 : bytes.Word(p + 1);
      const TOperandField& field = layout.operands[0];
      const uint32_t relative = ((word & field.mask) ^ field.signBit) - field.signBit;
      const auto target = static_cast<uint16_t>(p + layout.length + relative);
      if (opcode != opCall || (target >= im.codeStart && target < im.codeEnd)) im.labelMap.Set(target);
    }
    p += layout.length;
  }
}

void RegisterCodeBlock(TScriptContext& ctx, uint16_t blockStart) {
  ctx.image.routines.push_back({blockStart, false});
}

}  // namespace vl
