#include "bytecode/code_scan.hpp"

#include "bytecode/decode.hpp"

namespace vl {

void MarkLabelTargets(TScriptContext& ctx, uint16_t blockStart, uint16_t blockEnd) {
  TScriptImage& im = ctx.image;
  const TByteView bytes = im.Bytes();
  // p runs in 32 bits: an instruction that straddles offset 0xFFFF ends the walk instead
  // of wrapping it round to the start of the data.
  uint32_t p = blockStart;
  // Only the instructions that name a target are decoded; the others are stepped over.
  while (p < blockEnd) {
    const uint8_t instructionByte = bytes.At(p);
    switch (OpcodeOf(instructionByte)) {
      case opBt:
      case opBnt:
      case opJmp:
      case opLofsa:
      case opLofss:
        im.labelMap.Set(DecodeInstruction(bytes, static_cast<uint16_t>(p)).RelativeTarget());
        break;
      case opCall: {
        const uint16_t target = DecodeInstruction(bytes, static_cast<uint16_t>(p)).RelativeTarget();
        if (target >= im.codeStart && target < im.codeEnd) im.labelMap.Set(target);
        break;
      }
      default:
        break;
    }
    p += InstructionLayouts[instructionByte].length;
  }
}

void RegisterCodeBlock(TScriptContext& ctx, uint16_t blockStart) {
  ctx.image.routines.push_back({blockStart, false});
}

}  // namespace vl
