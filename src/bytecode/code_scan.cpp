#include "bytecode/code_scan.hpp"

#include <array>

#include "bytecode/decode.hpp"

namespace vl {

namespace {

// Per instruction byte: its length, and whether its first operand names a target (relative
// to the next instruction) that gets a label; a call's only inside the code.
struct TScanStep {
  uint8_t length = 1;
  uint8_t target = 0;  // 0: none, 1: always labelled, 2: labelled inside the code (call)
  TOperandField operand;
};

std::array<TScanStep, 256> MakeScanSteps() {
  std::array<TScanStep, 256> steps{};
  for (size_t b = 0; b < steps.size(); ++b) {
    const uint8_t opcode = OpcodeOf(static_cast<uint8_t>(b));
    steps[b].length = InstructionLayouts[b].length;
    steps[b].operand = InstructionLayouts[b].operands[0];
    if (opcode == opBt || opcode == opBnt || opcode == opJmp || opcode == opLofsa || opcode == opLofss)
      steps[b].target = 1;
    else if (opcode == opCall)
      steps[b].target = 2;
  }
  return steps;
}

const std::array<TScanStep, 256> kScanSteps = MakeScanSteps();

}  // namespace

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
    const TScanStep& step = kScanSteps[bytes.At(p)];
    if (step.target != 0) {
      const uint32_t word = p + 3 <= bytes.Size() ? raw[p + 1] | raw[p + 2] << 8 : bytes.Word(p + 1);
      const auto target = static_cast<uint16_t>(p + step.length + step.operand.Extend(word));
      if (step.target == 1 || (target >= im.codeStart && target < im.codeEnd)) im.labelMap.Set(target);
    }
    p += step.length;
  }
}

void RegisterCodeBlock(TScriptContext& ctx, uint16_t blockStart) {
  ctx.image.routines.push_back({blockStart, false});
}

}  // namespace vl
