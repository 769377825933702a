#include "site/room_ways.hpp"

#include <algorithm>
#include <cstring>

#include "bytecode/opcodes.hpp"
#include "model/image.hpp"
#include "model/split_script.hpp"

namespace vl::site {
namespace {

constexpr uint8_t kPush = 0x1B, kPush0 = 0x3B, kPush1 = 0x3C, kPush2 = 0x3D;
constexpr uint8_t kPushiWord = opPushi << 1, kPushiByte = kPushiWord | 1;  // instruction bytes

// Whether bytes [from, to) hold a pushi of `selector` anywhere (in either form), so that a
// block without one is not decoded at all.
bool MayPush(const TByteView& bytes, uint32_t from, uint32_t to, uint16_t selector) {
  if (selector <= 2) return true;  // push0, push1 or push2 may push it
  const auto* const data = bytes.Data();
  const auto low = static_cast<uint8_t>(selector & 0xFF);
  const auto high = static_cast<uint8_t>(selector >> 8);
  for (uint32_t at = from + 1; at < to;) {
    const void* hit = std::memchr(data + at, low, to - at);
    if (!hit) return false;
    at = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - data);
    const uint8_t before = data[at - 1];
    if ((before == kPushiByte && high == 0) || (before == kPushiWord && at + 1 < to && data[at + 1] == high)) return true;
    ++at;
  }
  return false;
}

// One instruction as the ways are read: its opcode and, for the few that push or load a
// constant, that constant (decoded only then); where the next one starts.
struct TStep {
  uint8_t opcode = 0xFF;
  std::optional<uint16_t> pushed;  // pushi, push0, push1, push2
  uint16_t loaded = 0;             // ldi
  uint32_t next = 0;
};
// The constant of the pushi or ldi at `o` (all of whose bytes are there), as the decoder reads
// it: the bytes after the instruction byte, little-endian, cut out by the layout of its operand.
uint16_t ConstantAt(const TByteView& bytes, uint32_t o, const TInstructionLayout& layout) {
  uint64_t after = 0;
  for (unsigned i = layout.length - 1u; i > 0; --i) after = after << 8 | bytes.At(o + i);
  return static_cast<uint16_t>(layout.operands[0].From(after));
}

// The instruction at `o` (before `end`), or nothing where the reading stops: a constant cut
// off, or a length that runs past the code.
std::optional<TStep> StepAt(const TByteView& bytes, uint32_t o, uint32_t end, const TInstructionLayouts& layouts) {
  const uint8_t byte = bytes.At(o);
  const TInstructionLayout& layout = layouts[byte];
  TStep step;
  step.opcode = OpcodeOf(byte);
  if (layout.length == 0 || o + layout.length > end) return std::nullopt;
  if (step.opcode == opPushi || step.opcode == opLdi) {
    if (uint64_t{o} + layout.length > bytes.Size()) return std::nullopt;
    const uint16_t constant = ConstantAt(bytes, o, layout);
    if (step.opcode == opPushi) step.pushed = constant;
    else step.loaded = constant;
  } else if (step.opcode == kPush0 || step.opcode == kPush1 || step.opcode == kPush2) {
    step.pushed = static_cast<uint16_t>(step.opcode - kPush0);
  }
  step.next = o + layout.length;
  return step;
}

// The ways out of the code in [from, end) of `bytes`, read instruction by instruction: the
// selector pushed, then 1 (the count), then a constant pushed at once, or loaded with ldi and
// pushed. Only where the selector is pushed are the instructions after it looked at.
void ScanCode(const TByteView& bytes, uint32_t from, uint32_t end, const TInstructionLayouts& layouts,
              uint16_t selector, std::vector<uint16_t>& targets) {
  if (!MayPush(bytes, from, end, selector)) return;
  const auto next = [&](const std::optional<TStep>& step) -> std::optional<TStep> {
    if (!step || step->next >= end) return std::nullopt;
    return StepAt(bytes, step->next, end, layouts);
  };
  for (uint32_t o = from; o < end;) {
    const uint8_t byte = bytes.At(o);
    const uint8_t opcode = OpcodeOf(byte);
    const TInstructionLayout& layout = layouts[byte];
    if (layout.length == 0 || o + layout.length > end) break;
    // Most instructions push nothing: passed over; one that pushes something else than the
    // selector (or loads) is passed over too, with the tests StepAt makes, before it is read whole.
    if (opcode == opPushi || opcode == opLdi) {
      if (uint64_t{o} + layout.length > bytes.Size()) break;
      if (opcode == opLdi || ConstantAt(bytes, o, layout) != selector) {
        o += layout.length;
        continue;
      }
    } else if (opcode != kPush0 && opcode != kPush1 && opcode != kPush2) {
      o += layout.length;
      continue;
    } else if (opcode - kPush0 != selector) {
      o += layout.length;
      continue;
    }
    const std::optional<TStep> first = StepAt(bytes, o, end, layouts);
    if (!first) break;
    o = first->next;
    if (first->pushed != selector) continue;
    const std::optional<TStep> count = next(first);
    if (!count || count->pushed != 1) continue;
    const std::optional<TStep> third = next(count);
    if (!third) continue;
    std::optional<uint16_t> target = third->pushed;
    if (!target && third->opcode == opLdi)
      if (const std::optional<TStep> fourth = next(third); fourth && fourth->opcode == kPush) target = third->loaded;
    if (target && std::find(targets.begin(), targets.end(), *target) == targets.end())
      targets.push_back(*target);
  }
}

}  // namespace

std::optional<uint16_t> NewRoomSelector(const TVocabTables& vocab) {
  for (size_t i = 0; i < vocab.selectors.size() && i <= 0xFFFF; ++i)
    if (vocab.selectors[i] == "newRoom")
      return static_cast<uint16_t>(vocab.halvesSelectors ? i * 2 : i);
  return std::nullopt;
}

TRoomWays FindRoomWays(const TScriptContext& ctx, std::optional<uint16_t> selector, const TByteView& script,
                       const TByteView& heap) {
  if (ctx.run.Generation.SplitScripts) {
    // A split script: its code lies in the script resource, its objects in the heap.
    TRoomWays ways;
    ways.script = ctx.image.scriptNumber;
    TSplitScript split;
    ReadSplitScript(split, script, script.Size() != 0, heap, heap.Size() != 0);
    if (!split.exports.empty() && split.exports[0].isObject)
      if (const TSplitObject* object = split.ObjectAt(split.exports[0].value)) ways.roomName = object->name;
    if (selector && split.codeStart < split.codeEnd)
      ScanCode(split.script, split.codeStart, std::min<uint32_t>(split.codeEnd, static_cast<uint32_t>(split.script.Size())),
               LayoutsOf(ctx.run.Generation.WideFrames), *selector, ways.targets);
    return ways;
  }
  const TScriptImage& im = ctx.image;
  TRoomWays ways;
  ways.script = im.scriptNumber;

  // The room: the object whose record the first export names.
  if (im.publics.end >= im.publics.start + 2u) {
    const uint16_t first = im.Word(im.publics.start);
    for (const TObjectEntry& object : im.objects)
      if (object.address == first) {
        ways.roomName = std::string(im.ZeroEndedView(object.nameOffset));
        break;
      }
  }

  if (!selector) return ways;
  const TByteView bytes = im.Bytes();
  const TInstructionLayouts& layouts = LayoutsOf(ctx.run.Generation.WideFrames);
  // The blocks, as the walk reads them: a type word, a size word that counts the header,
  // the body; type 0 ends the script.
  uint32_t at = ctx.run.Generation.EarlyScripts ? 2 : 0;
  while (at + 4 <= im.dataSize) {
    const uint16_t type = im.Word(at);
    const uint16_t size = im.Word(at + 2);
    if (type == btEnd || size < 4 || at + size > im.dataSize) break;
    const uint32_t end = at + size;
    if (type == btCode) ScanCode(bytes, at + 4, end, layouts, *selector, ways.targets);
    at = end;
  }
  return ways;
}

}  // namespace vl::site
