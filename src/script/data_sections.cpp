// Synonym dumps, said specifications, strings and local variables.
//
// A section lists only what starts inside the script data: a block whose end lies beyond
// the data is listed up to the data's end, and bytes that an item reads past it read as 0.
#include <algorithm>

#include "bytecode/annotate.hpp"
#include "script/sections.hpp"

namespace vl {
namespace {

bool NeedsEscape(uint8_t c) { return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0B || c == '"' || c == '\\'; }

uint32_t SectionEnd(const TScriptImage& im, uint16_t end) {
  return std::min<uint32_t>(end, im.dataSize);
}

}  // namespace

void WriteSynonymDump(TScriptContext& ctx) {
  TScriptImage& im = ctx.image;
  const uint32_t end = SectionEnd(im, im.blockEnd);
  uint32_t cursor = im.cursor;
  while (cursor < end) {
    const uint32_t count = std::min<uint32_t>(16, end - cursor);
    TTextWriter& out = im.listing;
    for (uint32_t i = 0; i < count; ++i) out.Hex(im.Byte(cursor + i), 2).Put(' ');
    out.Put("| ");
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t b = im.Byte(cursor + i);
      const bool blank = b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0B || b == 0x0D;
      out.Raw(std::string_view(blank ? " " : reinterpret_cast<const char*>(&im.data[cursor + i]), 1));
    }
    out.Put('\n');
    cursor += count;
  }
}

void WriteSaidSection(TScriptContext& ctx) {
  TScriptImage& im = ctx.image;
  const uint32_t end = SectionEnd(im, im.blockEnd);
  uint32_t cursor = im.cursor;
  uint32_t specStart = cursor;
  im.listing.MarkAhead(8, 9, mkSaid, specStart);
  im.listing.Put("(said\n  said_").HexLower(specStart, 4).Put(' ');
  while (cursor < end && !im.listing.Cut()) {
    if (!WriteSaidTokens(im.listing, ctx, cursor, end)) break;
    // The said specification is complete: its raw form follows the readable one.
    cursor = specStart;
    im.listing.Put("; ");
    while (true) {
      const uint8_t g = im.Byte(cursor++);
      if (g == 0xFF || cursor >= end) break;
      if (g < 0xF0)
        im.listing.Dec(g * 256 + im.Byte(cursor++));
      else if (const char op = SaidOperator(g))
        im.listing.Put(op);
    }
    if (static_cast<int64_t>(cursor) >= static_cast<int64_t>(end) - 1) break;
    specStart = cursor;
    im.listing.MarkAhead(3, 9, mkSaid, specStart);
    im.listing.Put("\n  said_").HexLower(specStart, 4).Put(' ');
  }
  im.Write("\n)\n\n");
}

void WriteStringSection(TScriptContext& ctx) {
  TScriptImage& im = ctx.image;
  const uint32_t end = SectionEnd(im, im.blockEnd);
  uint32_t cursor = im.cursor;
  im.Write("(string\n");
  while (cursor < end && !im.listing.Cut()) {
    TTextWriter& out = im.listing;
    out.MarkAhead(2, 11, mkString, cursor);
    out.Put("  string_").Hex(cursor, 4).Put(" \"");
    // A string runs to its zero byte, past the block end if need be; the data's end ends it.
    // Runs of plain characters go out whole; the five escaped ones one at a time.
    while (cursor < im.dataSize && im.Byte(cursor) != 0) {
      uint32_t plain = cursor;
      while (plain < im.dataSize && !NeedsEscape(im.Byte(plain))) ++plain;
      out.Raw(std::string_view(reinterpret_cast<const char*>(im.data.data()) + cursor, plain - cursor));
      cursor = plain;
      if (cursor >= im.dataSize) break;
      switch (im.Byte(cursor)) {
        case 0x00: continue;
        case 0x09: out.Put("\\t"); break;
        case 0x0A: out.Put("\\n"); break;
        case 0x0B: out.Put("\\x0B"); break;
        case '"': out.Put("\\\""); break;
        default: out.Put("\\\\"); break;
      }
      ++cursor;
    }
    ++cursor;  // the zero byte
    out.Put("\"\n");
  }
  im.Write(")\n\n");
}

void WriteLocalSection(TScriptContext& ctx) {
  TScriptImage& im = ctx.image;
  const uint16_t start = im.locals.start;
  const uint16_t end = im.locals.end;
  im.listing.MarkAhead(1, 5, mkLocals);
  im.listing.Put("(local // ").Dec(end - start).Put(" \n");
  if (im.scriptNumber == 0) {
    // Script 0's local variables are the game's global variables; every other script of
    // the run has been listed before it, so mark each global that any of them used.
    ctx.refs.local.ClearAll();
    ctx.refs.global.ForEachSet(
        [&](uint16_t g) { ctx.refs.AddLocalReference(static_cast<uint16_t>(2 * g + start)); });
  }
  const TOffsetBits& referenced = ctx.refs.local;
  const uint32_t slotsEnd = SectionEnd(im, end);
  uint32_t cursor = start;
  uint32_t j = 0;
  while (j < im.localCount && cursor < slotsEnd) {
    const uint16_t word = im.Word(cursor);
    TTextWriter& out = im.listing;
    // The slot's mark, once it is known how many slots the line shows.
    const uint64_t slot = out.Marks() ? out.Offset() + 2 : 0;
    out.Put("  local_").Hex(j, 4);
    if (referenced.Test(static_cast<uint16_t>(cursor))) {
      if (out.Marks()) out.Mark(slot, slot + 10, mkLocal, j, 1);
      out.Put(" = ").Dec(word).Put(" // $").Hex(word);
      cursor += 2;
      ++j;
    } else {
      if (word > 9) out.Put(" // ").Hex(word);
      uint32_t n = 1;
      while (cursor + 2 * n < slotsEnd && !referenced.Test(static_cast<uint16_t>(cursor + 2 * n))) ++n;
      if (out.Marks()) out.Mark(slot, slot + 10, mkLocal, j, n);
      j += n;
      if (n == 1) {
        out.Put(" = ").Dec(word);
      } else {
        out.Put('[').Dec(n).Put("] = ");
        for (uint32_t k = 0; k < n; ++k) {
          out.Put('$').Hex(im.Word(cursor + 2 * k), 2).Put(' ');
          if ((n - 1 - k) % 20 == 19) out.Put("\n\t\t");
        }
      }
      cursor += 2 * n;
    }
    out.Put('\n');
  }
  im.Write(")\n\n");
}

}  // namespace vl
