// The frame width judged from a split game's code (see frame_width.hpp).
#include "bytecode/frame_width.hpp"

#include <algorithm>

#include "base/object_chain.hpp"
#include "base/run_context.hpp"
#include "bytecode/opcodes.hpp"

namespace vl {
namespace {

constexpr uint32_t kScriptHeaderBytes = 8;
constexpr uint32_t kHeapHeaderBytes = 4;

// A send or self in either form: the frame operand is one byte in both forms, or two in both.
bool IsSendOrSelf(uint8_t instructionByte) {
  const uint8_t opcode = OpcodeOf(instructionByte);
  return opcode == opSend || opcode == opSelf;
}

TByteView DataOf(const TPeek& peek) {
  if (!peek.file || peek.file->bytes.size() < 2) return TByteView();
  return TByteView(peek.file->bytes.data() + 2, peek.file->bytes.size() - 2);
}

}  // namespace

TFrameCount CountFrameBytes(const TByteView& script, const TByteView& heap) {
  TFrameCount count;
  if (script.Size() < kScriptHeaderBytes) return count;
  const auto codeEnd = static_cast<uint32_t>(std::min<uint64_t>(script.Word(0), script.Size()));
  uint64_t start = kScriptHeaderBytes + 2 * uint64_t{script.Word(6)};
  if (heap.Size() >= kHeapHeaderBytes) {
    const auto limit = static_cast<uint32_t>(std::min<uint64_t>(heap.Word(0), heap.Size()));
    const TObjectChain chain = WalkObjectChain(heap, kHeapHeaderBytes + 2 * uint32_t{heap.Word(2)}, limit);
    for (const THeapObject& object : chain.objects) {
      // Only dictionaries that lie before the code's end move its start.
      uint64_t end = 0;
      if (object.IsClass(heap)) end = uint64_t{object.PropertyList(heap)} + 2 * uint64_t{object.words};
      if (end <= codeEnd) start = std::max(start, end);
      const uint16_t dictionary = object.MethodDictionary(heap);
      end = uint64_t{dictionary} + 2 + 4 * uint64_t{script.Word(dictionary)};
      if (end <= codeEnd) start = std::max(start, end);
    }
  }
  for (uint64_t p = start; p < codeEnd; p += InstructionLayouts[script.At(p)].length) {
    const uint8_t instructionByte = static_cast<uint8_t>(script.At(p));
    if (!IsSendOrSelf(instructionByte)) continue;
    ++count.sends;
    if (p + 2 < codeEnd && script.At(p + 2) == 0) ++count.zeros;
  }
  return count;
}

std::optional<TFrameVerdict> JudgeFrameWidth(const TGameSource& source) {
  TFrameVerdict verdict;
  const TScriptNumbers held = source.ScriptNumbers();
  for (size_t n = 0; n < held.size(); ++n) {
    if (!held[n]) continue;
    const auto number = static_cast<unsigned>(n);
    const TPeek script = PeekSplitHalf(source, number, false, kScriptFileLimit);
    if (!script.file) continue;
    const TPeek heap = PeekSplitHalf(source, number, true, kScriptFileLimit);
    verdict.count += CountFrameBytes(DataOf(script), DataOf(heap));
  }
  if (verdict.count.sends == 0) return std::nullopt;
  verdict.wide = 3 * uint64_t{verdict.count.zeros} >= verdict.count.sends;
  return verdict;
}

}  // namespace vl
