#include "bytecode/code_scan.hpp"

#include <array>
#include <utility>
#include <vector>

#include "base/compiler.hpp"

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

// One step of the walk: the instruction at p, its target marked (or handed to `found`);
// returns the offset after it. p runs in 32 bits: an instruction that straddles offset
// 0xFFFF ends the walk instead of wrapping it round to the start of the data.
template <typename Found>
VL_ALWAYS_INLINE inline uint32_t Step(const TScriptImage& im, const TByteView& bytes, uint32_t p, Found&& found) {
  const TScanStep& step = kScanSteps[bytes.At(p)];
  if (step.target != 0) {
    const uint8_t* raw = bytes.Data();
    const uint32_t word = p + 3 <= bytes.Size() ? raw[p + 1] | raw[p + 2] << 8 : bytes.Word(p + 1);
    const auto target = static_cast<uint16_t>(p + step.length + step.operand.Extend(word));
    if (step.target == 1 || (target >= im.codeStart && target < im.codeEnd)) found(p, target);
  }
  return p + step.length;
}

// What the second walk of a long block leaves behind: the offsets it stood on, in order,
// and the targets it found with the offset of the instruction that named each. One per
// thread; the offsets are kept in a list rather than a bit map, so that noting one is a
// plain store, not a read and write of a word the last step may have just written.
struct TSecondWalk {
  std::vector<uint16_t> path;
  std::vector<std::pair<uint32_t, uint16_t>> found;
};

// A shorter block is walked as one run: splitting it would not pay.
constexpr uint32_t kSplitBlockBytes = 256;

}  // namespace

void code_scan_detail::MarkLabelTargetsInOneWalk(TScriptContext& ctx, uint16_t blockStart, uint16_t blockEnd) {
  TScriptImage& im = ctx.image;
  const TByteView bytes = im.Bytes();
  auto mark = [&](uint32_t, uint16_t target) { im.labelMap.Set(target); };
  for (uint32_t p = blockStart; p < blockEnd;) p = Step(im, bytes, p, mark);
}

// Each instruction's length depends on its first byte, so the walk is one long chain of
// dependent loads, and it is their latency that the walk waits for. A long block is
// therefore walked twice at once: the true walk from the start, and a second one from the
// middle, which may begin inside an instruction. Instruction streams fall into step within
// a few instructions, and from the first offset both walks stand on they are the same walk:
// the true walk stops there and keeps what the second one found from there on. When they
// never meet, the true walk goes on to the end alone, and the second walk counts for
// nothing. Either way the marks are exactly those of one walk from the start.
void MarkLabelTargets(TScriptContext& ctx, uint16_t blockStart, uint16_t blockEnd) {
  if (blockEnd < blockStart + kSplitBlockBytes) {
    code_scan_detail::MarkLabelTargetsInOneWalk(ctx, blockStart, blockEnd);
    return;
  }
  TScriptImage& im = ctx.image;
  const TByteView bytes = im.Bytes();
  static thread_local TSecondWalk second;
  second.found.clear();
  // One offset per step at most, and every step but the last stands below the block's end.
  if (second.path.size() < size_t{blockEnd} - blockStart) second.path.resize(size_t{blockEnd} - blockStart);
  uint16_t* const path = second.path.data();
  size_t steps = 0;
  auto mark = [&](uint32_t, uint16_t target) { im.labelMap.Set(target); };
  auto keep = [&](uint32_t at, uint16_t target) { second.found.emplace_back(at, target); };
  const uint32_t middle = blockStart + (blockEnd - blockStart) / 2u;
  uint32_t p = blockStart, q = middle;
  // Until the true walk reaches the middle it cannot meet the second one.
  while (p < middle && q < blockEnd) {
    p = Step(im, bytes, p, mark);
    path[steps++] = static_cast<uint16_t>(q);
    q = Step(im, bytes, q, keep);
  }
  while (q < blockEnd) {
    path[steps++] = static_cast<uint16_t>(q);
    q = Step(im, bytes, q, keep);
  }
  // From the middle on, the true walk looks for each of its offsets in the second walk's
  // path; both run upwards, so one pass through the path serves.
  size_t i = 0;
  for (; p < blockEnd; p = Step(im, bytes, p, mark)) {
    if (p < middle) continue;
    while (i < steps && path[i] < p) ++i;
    if (i < steps && path[i] == p) break;
  }
  const uint32_t met = p;  // the block's end or beyond when the walks never met
  for (const auto& [at, target] : second.found)
    if (at >= met) im.labelMap.Set(target);
}

void RegisterCodeBlock(TScriptContext& ctx, uint16_t blockStart) {
  ctx.image.routines.push_back({blockStart, false});
}

}  // namespace vl
