#include "site/room_ways.hpp"

#include <algorithm>

#include "bytecode/decode.hpp"
#include "bytecode/opcodes.hpp"
#include "model/image.hpp"

namespace vl::site {
namespace {

constexpr uint8_t kPush = 0x1B, kPush0 = 0x3B, kPush1 = 0x3C, kPush2 = 0x3D;

// The selector number of `newRoom` as the script's code pushes it (doubled by early scripts).
std::optional<uint16_t> NewRoomSelector(const TVocabTables& vocab) {
  for (size_t i = 0; i < vocab.selectors.size() && i <= 0xFFFF; ++i)
    if (vocab.selectors[i] == "newRoom")
      return static_cast<uint16_t>(vocab.halvesSelectors ? i * 2 : i);
  return std::nullopt;
}

// The constant an instruction pushes (pushi, push0, push1, push2), if it pushes one.
std::optional<uint16_t> PushedConstant(const TInstruction& ins) {
  switch (ins.opcode) {
    case opPushi: return static_cast<uint16_t>(ins.operands[0]);
    case kPush0: return 0;
    case kPush1: return 1;
    case kPush2: return 2;
    default: return std::nullopt;
  }
}

}  // namespace

TRoomWays FindRoomWays(const TScriptContext& ctx) {
  const TScriptImage& im = ctx.image;
  TRoomWays ways;
  ways.script = im.scriptNumber;
  if (ctx.run.Generation.SplitScripts) return ways;  // not read for the map yet

  // The room: the object whose record the first export names.
  if (im.publics.end >= im.publics.start + 2u) {
    const uint16_t first = im.Word(im.publics.start);
    for (const TObjectEntry& object : im.objects)
      if (object.address == first) {
        ways.roomName = std::string(im.ZeroEndedView(object.nameOffset));
        break;
      }
  }

  const std::optional<uint16_t> selector = NewRoomSelector(ctx.vocab);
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
    if (type == btCode) {
      // The last four instructions, the newest last.
      TInstruction last[4];
      int seen = 0;
      const auto pushes = [&](int back, uint16_t value) {
        return seen > back && PushedConstant(last[3 - back]) == value;
      };
      for (uint32_t o = at + 4; o < end;) {
        const TInstruction ins = DecodeInstruction(bytes, static_cast<uint16_t>(o), layouts);
        if (ins.truncated) break;
        std::copy(last + 1, last + 4, last);
        last[3] = ins;
        seen = std::min(seen + 1, 4);
        o += ins.length;
        std::optional<uint16_t> target;
        if (seen >= 3 && pushes(2, *selector) && pushes(1, 1)) target = PushedConstant(last[3]);
        else if (seen >= 4 && ins.opcode == kPush && last[2].opcode == opLdi && pushes(3, *selector) && pushes(2, 1))
          target = static_cast<uint16_t>(last[2].operands[0]);
        if (target && std::find(ways.targets.begin(), ways.targets.end(), *target) == ways.targets.end())
          ways.targets.push_back(*target);
      }
    }
    at = end;
  }
  return ways;
}

}  // namespace vl::site
