#include "site/room_ways.hpp"

#include <algorithm>
#include <cstring>

#include "bytecode/decode.hpp"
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

// The ways out of the code in [from, end) of `bytes`, decoded instruction by instruction.
void ScanCode(const TByteView& bytes, uint32_t from, uint32_t end, const TInstructionLayouts& layouts,
              uint16_t selector, std::vector<uint16_t>& targets) {
  if (!MayPush(bytes, from, end, selector)) return;
  // The last four instructions, the newest last: each as its opcode and, for the few
  // that push or load a constant, that constant (decoded only then).
  struct TStep {
    uint8_t opcode = 0xFF;
    std::optional<uint16_t> pushed;  // pushi, push0, push1, push2
    uint16_t loaded = 0;             // ldi
  } last[4];
  for (uint32_t o = from; o < end;) {
    const uint8_t byte = bytes.At(o);
    const TInstructionLayout& layout = layouts[byte];
    TStep step;
    step.opcode = OpcodeOf(byte);
    if (step.opcode == opPushi || step.opcode == opLdi) {
      const TInstruction ins = DecodeInstruction(bytes, static_cast<uint16_t>(o), layouts);
      if (ins.truncated) break;
      if (step.opcode == opPushi) step.pushed = static_cast<uint16_t>(ins.operands[0]);
      else step.loaded = static_cast<uint16_t>(ins.operands[0]);
    } else if (step.opcode == kPush0 || step.opcode == kPush1 || step.opcode == kPush2) {
      step.pushed = static_cast<uint16_t>(step.opcode - kPush0);
    }
    if (layout.length == 0 || o + layout.length > end) break;
    o += layout.length;
    std::copy(last + 1, last + 4, last);
    last[3] = step;
    // Selector, count 1, then a constant pushed at once, or loaded and pushed.
    std::optional<uint16_t> target;
    if (last[1].pushed == selector && last[2].pushed == 1) target = last[3].pushed;
    if (!target && step.opcode == kPush && last[2].opcode == opLdi && last[0].pushed == selector &&
        last[1].pushed == 1)
      target = last[2].loaded;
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
