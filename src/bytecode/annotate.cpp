#include "bytecode/annotate.hpp"

#include <algorithm>

#include "base/format.hpp"

namespace vl {

std::string SaidOperatorText(uint8_t tokenByte) {
  static constexpr char kOperators[] = ",&/()[]#<>";
  const unsigned index = tokenByte & 0x0F;
  if (tokenByte < 0xF0 || index >= 10) return {};
  return std::string(1, kOperators[index]);
}

namespace {

// The said specification from `address` on, in readable form. A token whose first byte is
// the last byte of the said range is not shown, and the end of the range ends the text.
// A said block that claims more bytes than the data holds ends with the data, as in the
// said section.
std::string SaidText(const TScriptContext& ctx, uint16_t address) {
  const TScriptImage& im = ctx.image;
  const uint32_t end = std::min<uint32_t>(im.said.end, im.dataSize);
  std::string text;
  uint32_t q = address;
  while (true) {
    const uint8_t b = im.Byte(q++);
    if (b == 0xFF || !(q < end)) break;
    if (b >= 0xF0) {
      text += SaidOperatorText(b);
    } else {
      const auto group = static_cast<uint16_t>(b * 256 + im.Byte(q++));
      text += "\"" + WordGroupName(ctx.vocab, group) + "\"";
    }
  }
  return text;
}

}  // namespace

std::string AnnotateAddress(TScriptContext& ctx, uint16_t a) {
  const TScriptImage& im = ctx.image;
  if (im.strings.Contains(a))
    return Format("\"%s\" // String @ $%04X", im.ZeroEnded(a).c_str(), a);
  if (im.locals.Contains(a)) {
    const uint16_t w = im.Word(a);
    ctx.refs.AddLocalReference(a);
    return Format("@local_%04X // Value:%X,%u", a, w, static_cast<unsigned>(w));
  }
  if (im.said.Contains(a)) return SaidText(ctx, a) + Format(" // said @ $%04X", a);
  for (const TObjectEntry& object : im.objects)
    if (object.address == a)
      return Format("{%s} // Instance @ $%04X", im.ZeroEnded(object.nameOffset).c_str(), a);
  return {};
}

std::string ValueOperandText(TScriptContext& ctx, uint8_t opcode, uint16_t v) {
  const unsigned value = v;
  if ((opcode & 0x40) == 0) {
    const std::string name = v < ctx.vocab.selectors.size() ? SelectorName(ctx.vocab, v) : "";
    return Format(" %u // $%X %s", value, value, name.c_str());
  }
  switch (opcode & 3) {
    case 0:
      ctx.refs.AddGlobalReference(v);
      return Format(" global_%04X ", value);
    case 1:
      // Script 0's local variables are the game's global variables.
      if (ctx.image.scriptNumber == 0) {
        ctx.refs.AddGlobalReference(v);
        return Format(" global_%04X ", value);
      }
      ctx.refs.AddLocalReference(static_cast<uint16_t>(v * 2 + ctx.image.locals.start));
      return Format(" local_%04X ", value);
    case 2:
      return Format(" temp%u ", value);
    default:
      return v == 0 ? std::string(" paramTotal ") : Format(" param%u ", value);
  }
}

void PrintValueOperand(TScriptContext& ctx, uint8_t opcode, uint16_t value) {
  ctx.image.Write(ValueOperandText(ctx, opcode, value));
}

}  // namespace vl
