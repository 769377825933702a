#include "bytecode/annotate.hpp"

#include <algorithm>

#include "base/format.hpp"

namespace vl {

char SaidOperator(uint8_t tokenByte) {
  static constexpr char kOperators[] = ",&/()[]#<>";
  const unsigned index = tokenByte & 0x0F;
  // The low nibble picks the character: 0xF6 gives index 6, a closing bracket, while 0xFA and up
  // fall past the table.
  if (tokenByte < 0xF0 || index >= 10) return 0;
  return kOperators[index];
}

bool WriteSaidTokens(TTextWriter& out, const TScriptContext& ctx, uint32_t& cursor, uint32_t end) {
  const TScriptImage& im = ctx.image;
  while (cursor < end) {
    const uint8_t b = im.Byte(cursor++);
    if (b == 0xFF) return true;
    // Tested after 0xFF, so a terminator in the range's last byte still returns true.
    if (!(cursor < end)) return false;
    if (b >= 0xF0) {
      if (const char op = SaidOperator(b)) out.Put(op);
    } else {
      // High byte first: 0x12 then 0x34 is group 0x1234.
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
    const std::string_view text = im.ZeroEndedView(a);
    out.MarkAhead(0, text.size() + 2, mkStringRef, a);
    out.Put('"').Raw(text).Put("\" // String @ $").Hex(a, 4);
    return true;
  }
  if (im.locals.Contains(a)) {
    const uint16_t w = im.Word(a);
    ctx.refs.AddLocalReference(a);
    out.MarkAhead(0, 11, mkLocalsRef);
    out.Put("@local_").Hex(a, 4).Put(" // Value:").Hex(w).Put(',').Dec(w);
    return true;
  }
  if (im.said.Contains(a)) {
    uint32_t cursor = a;
    const uint64_t begin = out.Marks() ? out.Offset() : 0;
    WriteSaidTokens(out, ctx, cursor, std::min<uint32_t>(im.said.end, im.dataSize));
    if (out.Marks()) out.MarkSince(begin, mkSaidRef, a);
    out.Put(" // said @ $").Hex(a, 4);
    return true;
  }
  for (const TObjectEntry& object : im.objects) {
    if (object.address == a) {
      const std::string_view name = im.ZeroEndedView(object.nameOffset);
      out.MarkAhead(1, name.size(), mkObjectRef);
      out.Put('{').Raw(name).Put("} // Instance @ $").Hex(a, 4);
      return true;
    }
  }
  return false;
}


}  // namespace vl
