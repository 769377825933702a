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

bool WriteSaidTokens(TTextWriter& out, const TScriptContext& ctx, uint32_t& cursor, uint32_t end) {
  const TScriptImage& im = ctx.image;
  while (cursor < end) {
    const uint8_t b = im.Byte(cursor++);
    if (b == 0xFF) return true;
    if (!(cursor < end)) return false;
    if (b >= 0xF0) {
      out.Put(SaidOperatorText(b));
    } else {
      const auto group = static_cast<uint16_t>(b * 256 + im.Byte(cursor++));
      out.Put('"');
      WriteWordGroupName(out, ctx.vocab, group).Put('"');
    }
  }
  return false;
}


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
    uint32_t cursor = a;
    WriteSaidTokens(out, ctx, cursor, std::min<uint32_t>(im.said.end, im.dataSize));
    out.Put(" // said @ $").Hex(a, 4);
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
  return WrittenText([&](TTextWriter& out) { WriteAddressNote(out, ctx, a); });
}

char* PutValueOperand(char* at, TScriptContext& ctx, uint8_t opcode, uint16_t v) {
  using W = TTextWriter;
  if ((opcode & 0x40) == 0) {
    *at++ = ' ';
    at = W::PutAt(W::HexAt(W::PutAt(W::DecAt(at, v), " // $"), v), " ");
    return at;
  }
  switch (opcode & 3) {
    case 0:
      ctx.refs.AddGlobalReference(v);
      return W::PutAt(W::Hex4At(W::PutAt(at, " global_"), v), " ");
    case 1:
      // Script 0's local variables are the game's global variables.
      if (ctx.image.scriptNumber == 0) {
        ctx.refs.AddGlobalReference(v);
        return W::PutAt(W::Hex4At(W::PutAt(at, " global_"), v), " ");
      }
      ctx.refs.AddLocalReference(static_cast<uint16_t>(v * 2 + ctx.image.locals.start));
      return W::PutAt(W::Hex4At(W::PutAt(at, " local_"), v), " ");
    case 2:
      return W::PutAt(W::DecAt(W::PutAt(at, " temp"), v), " ");
    default:
      if (v == 0) return W::PutAt(at, " paramTotal ");
      return W::PutAt(W::DecAt(W::PutAt(at, " param"), v), " ");
  }
}

void WriteValueOperand(TTextWriter& out, TScriptContext& ctx, uint8_t opcode, uint16_t v) {
  out.Commit(PutValueOperand(out.Reserve(kValueOperandRoom), ctx, opcode, v));
  if (NamesSelector(ctx, opcode, v)) WriteSelectorName(out, ctx.vocab, v);
}

std::string ValueOperandText(TScriptContext& ctx, uint8_t opcode, uint16_t v) {
  return WrittenText([&](TTextWriter& out) { WriteValueOperand(out, ctx, opcode, v); });
}

void PrintValueOperand(TScriptContext& ctx, uint8_t opcode, uint16_t value) {
  WriteValueOperand(ctx.image.listing, ctx, opcode, value);
}

}  // namespace vl
