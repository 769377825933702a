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

bool WriteAddressNote(TTextWriter& out, TScriptContext& ctx, uint16_t a) {
  const TScriptImage& im = ctx.image;
  if (im.strings.Contains(a)) {
    out.Put('"').Raw(im.ZeroEnded(a)).Put("\" // String @ $").Hex(a, 4);
    return true;
  }
  if (im.locals.Contains(a)) {
    const uint16_t w = im.Word(a);
    ctx.refs.AddLocalReference(a);
    out.Put("@local_").Hex(a, 4).Put(" // Value:").Hex(w).Put(',').Dec(w);
    return true;
  }
  if (im.said.Contains(a)) {
    out.Raw(SaidText(ctx, a)).Put(" // said @ $").Hex(a, 4);
    return true;
  }
  for (const TObjectEntry& object : im.objects) {
    if (object.address == a) {
      out.Put('{').Raw(im.ZeroEnded(object.nameOffset)).Put("} // Instance @ $").Hex(a, 4);
      return true;
    }
  }
  return false;
}

std::string AnnotateAddress(TScriptContext& ctx, uint16_t a) {
  std::string text;
  TTextWriter out;
  out.Open(std::make_unique<TStringSink>(text));
  WriteAddressNote(out, ctx, a);
  out.Finish();
  return text;
}

void WriteValueOperand(TTextWriter& out, TScriptContext& ctx, uint8_t opcode, uint16_t v) {
  if ((opcode & 0x40) == 0) {
    out.Put(' ').Dec(v).Put(" // $").Hex(v).Put(' ');
    if (v < ctx.vocab.selectors.size()) out.Raw(SelectorName(ctx.vocab, v));
    return;
  }
  switch (opcode & 3) {
    case 0:
      ctx.refs.AddGlobalReference(v);
      out.Put(" global_").Hex(v, 4).Put(' ');
      return;
    case 1:
      // Script 0's local variables are the game's global variables.
      if (ctx.image.scriptNumber == 0) {
        ctx.refs.AddGlobalReference(v);
        out.Put(" global_").Hex(v, 4).Put(' ');
        return;
      }
      ctx.refs.AddLocalReference(static_cast<uint16_t>(v * 2 + ctx.image.locals.start));
      out.Put(" local_").Hex(v, 4).Put(' ');
      return;
    case 2:
      out.Put(" temp").Dec(v).Put(' ');
      return;
    default:
      if (v == 0)
        out.Put(" paramTotal ");
      else
        out.Put(" param").Dec(v).Put(' ');
      return;
  }
}

std::string ValueOperandText(TScriptContext& ctx, uint8_t opcode, uint16_t v) {
  std::string text;
  TTextWriter out;
  out.Open(std::make_unique<TStringSink>(text));
  WriteValueOperand(out, ctx, opcode, v);
  out.Finish();
  return text;
}

void PrintValueOperand(TScriptContext& ctx, uint8_t opcode, uint16_t value) {
  WriteValueOperand(ctx.image.listing, ctx, opcode, value);
}

}  // namespace vl
