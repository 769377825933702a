// Synonym dumps, said specifications, strings and local variables.
//
// A section lists only what starts inside the script data: a block whose end lies beyond
// the data is listed up to the data's end, and bytes that an item reads past it read as 0.
#include <algorithm>

#include "base/format.hpp"
#include "bytecode/annotate.hpp"
#include "script/sections.hpp"

namespace vl {
namespace {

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
    std::string line;
    for (uint32_t i = 0; i < count; ++i) line += Format("%02X ", im.Byte(cursor + i));
    line += "| ";
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t b = im.Byte(cursor + i);
      const bool blank = b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0B || b == 0x0D;
      line.push_back(blank ? ' ' : static_cast<char>(b));
    }
    im.Write(line + "\n");
    cursor += count;
  }
}

void WriteSaidSection(TScriptContext& ctx) {
  TScriptImage& im = ctx.image;
  const uint32_t end = SectionEnd(im, im.blockEnd);
  uint32_t cursor = im.cursor;
  uint32_t specStart = cursor;
  im.listing.Printf("(said\n  said_%04x ", specStart);
  while (cursor < end && !im.listing.Cut()) {
    if (!WriteSaidTokens(im.listing, ctx, cursor, end)) break;
    // The said specification is complete: its raw form follows the readable one.
    cursor = specStart;
    std::string raw = "; ";
    while (true) {
      const uint8_t g = im.Byte(cursor++);
      if (g == 0xFF || cursor >= end) break;
      if (g < 0xF0)
        raw += Format("%d", g * 256 + im.Byte(cursor++));
      else
        raw += SaidOperatorText(g);
    }
    im.Write(raw);
    if (static_cast<int64_t>(cursor) >= static_cast<int64_t>(end) - 1) break;
    specStart = cursor;
    im.listing.Printf("\n  said_%04x ", specStart);
  }
  im.Write("\n)\n\n");
}

void WriteStringSection(TScriptContext& ctx) {
  TScriptImage& im = ctx.image;
  const uint32_t end = SectionEnd(im, im.blockEnd);
  uint32_t cursor = im.cursor;
  im.Write("(string\n");
  while (cursor < end && !im.listing.Cut()) {
    std::string line = Format("  string_%04X \"", cursor);
    // A string runs to its zero byte, past the block end if need be; the data's end ends it.
    for (; cursor < im.dataSize && im.Byte(cursor) != 0; ++cursor) {
      const uint8_t c = im.Byte(cursor);
      switch (c) {
        case 0x09: line += "\\t"; break;
        case 0x0A: line += "\\n"; break;
        case 0x0B: line += "\\x0B"; break;
        case '"': line += "\\\""; break;
        case '\\': line += "\\\\"; break;
        default: line.push_back(static_cast<char>(c)); break;
      }
    }
    ++cursor;  // the zero byte
    im.Write(line + "\"\n");
  }
  im.Write(")\n\n");
}

void WriteLocalSection(TScriptContext& ctx) {
  TScriptImage& im = ctx.image;
  const uint16_t start = im.locals.start;
  const uint16_t end = im.locals.end;
  im.listing.Printf("(local // %d \n", end - start);
  if (im.scriptNumber == 0) {
    // Script 0's local variables are the game's global variables; every other script of
    // the run has been listed before it, so mark each global that any of them used.
    ctx.refs.local.ClearAll();
    for (uint32_t g = 0; g < 0x10000; ++g)
      if (ctx.refs.global.Test(static_cast<uint16_t>(g)))
        ctx.refs.AddLocalReference(static_cast<uint16_t>(2 * g + start));
  }
  const TOffsetBits& referenced = ctx.refs.local;
  const uint32_t slotsEnd = SectionEnd(im, end);
  uint32_t cursor = start;
  uint32_t j = 0;
  while (j < im.localCount && cursor < slotsEnd) {
    const uint16_t word = im.Word(cursor);
    std::string line;
    if (referenced.Test(static_cast<uint16_t>(cursor))) {
      line = Format("  %s_%04X = %u // $%X", "local", j, word, word);
      cursor += 2;
      ++j;
    } else {
      line = Format("  %s_%04X", "local", j);
      if (word > 9) line += Format(" // %X", word);
      uint32_t n = 1;
      while (cursor + 2 * n < slotsEnd && !referenced.Test(static_cast<uint16_t>(cursor + 2 * n))) ++n;
      j += n;
      if (n == 1) {
        line += Format(" = %u", word);
      } else {
        line += Format("[%u] = ", n);
        for (uint32_t k = 0; k < n; ++k) {
          line += Format("$%02X ", im.Word(cursor + 2 * k));
          if ((n - 1 - k) % 20 == 19) line += "\n\t\t";
        }
      }
      cursor += 2 * n;
    }
    im.Write(line + "\n");
  }
  im.Write(")\n\n");
}

}  // namespace vl
