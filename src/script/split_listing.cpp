// The listing of a split script ("1.001.000+"): its script and heap resources together, in
// the line forms of the other generations' listings. Every byte of both resources shows:
// header words and relocation tables as comment lines, strings, declarations with every
// property and method, procedures (the padding byte after the last one as padding), any
// bytes that fit no structure as data, and the locals.
#include <algorithm>
#include <exception>
#include <new>

#include "base/format.hpp"
#include "bytecode/split_routine.hpp"
#include "model/split_script.hpp"
#include "script/sections.hpp"
#include "script/split_listing.hpp"
#include "script/walker.hpp"

namespace vl {
namespace {

// Two resource halves are loaded and parsed into one TSplitScript, which TSplitWriter then turns
// into text. Methods are decoded first, under their declarations, and claim their bytes in the
// image's codeMap; the code left unclaimed is then decoded as procedures. The writers after that
// depend on what came before: the export remarks need the recorded procedure starts, and the
// locals need the marks in ctx.refs. Script offsets and heap offsets are separate number spaces,
// so a value means nothing until it is known which half it points into.
constexpr uint16_t kNoClass = 0xFFFF;
constexpr unsigned kWordsPerLine = 16;

// Skips the 2-byte header, so that offset 0 of the view is offset 0 of the script or heap data. An
// absent file and one shorter than the header both give an empty view.
TByteView DataOf(const std::optional<TInputFile>& file) {
  return file && file->bytes.size() >= 2 ? TByteView(file->bytes.data() + 2, file->bytes.size() - 2) : TByteView();
}

// A string's characters as the string section writes them.
void WriteEscaped(TTextWriter& out, std::string_view text) {
  // Start of the run of plain characters not yet written. For a"b the quote at index 1 flushes a,
  // then writes the escape, and plain becomes 2; the call after the loop writes b.
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* escape = nullptr;
    switch (text[i]) {
      case '\t': escape = "\\t"; break;
      case '\n': escape = "\\n"; break;
      case '\x0B': escape = "\\x0B"; break;
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      // Goes on to the next character without flushing, so plain characters gather into one run.
      default: continue;
    }
    out.Raw(text.substr(plain, i - plain)).Put(escape);
    plain = i + 1;
  }
  out.Raw(text.substr(plain));
}

// " // string_XXXX \"text\"" for a heap word that holds the offset of a string.
void WriteStringRemark(TTextWriter& out, const TSplitScript& split, const TSplitString& text) {
  out.Put(" // string_").Hex(text.start, 4).Put(" \"");
  WriteEscaped(out, split.Text(text));
  out.Put('"');
}

// The heading is repeated on each line of at most 16 words: 40 words give lines of 16, 16 and 8.
// An empty list writes nothing, not even the heading.
void WriteWordList(TTextWriter& out, const char* heading, const std::vector<uint16_t>& words) {
  for (size_t i = 0; i < words.size(); i += kWordsPerLine) {
    out.Put(heading);
    for (size_t k = i; k < std::min(words.size(), i + kWordsPerLine); ++k) out.Put(" $").Hex(words[k], 4);
    out.Put('\n');
  }
}

void WriteHeader(TTextWriter& out, const TSplitScript& s) {
  // The header is four words: relocation offset, word 2, word 4 and the export count. A shorter
  // script gets no header line, since its fields would not all be there.
  if (s.hasScript && s.script.Size() >= 8) {
    out.Put("// script: relocation table at $").Hex(s.relocationAt, 4).Put(" (").Dec(s.relocationCount);
    out.Put(" entries), word 2 = ").Dec(s.word2).Put(", word 4 = ").Dec(s.word4).Put(", ");
    out.Dec(s.exportCount).Put(" exports\n");
    WriteWordList(out, "// script relocations:", s.relocations);
  }
  if (s.hasHeap && s.heap.Size() >= 4) {
    out.Put("// heap: relocation table at $").Hex(s.heapRelocationAt, 4).Put(" (").Dec(s.heapRelocationCount);
    out.Put(" entries), ").Dec(s.localCount).Put(" locals\n");
    WriteWordList(out, "// heap relocations:", s.heapRelocations);
  }
  if (!s.hasScript) out.Put("// no script resource: the heap's data alone\n");
  if (!s.hasHeap) out.Put("// no heap resource: the script's code alone\n");
  out.Put('\n');
}

void WriteStrings(TTextWriter& out, const TSplitScript& s) {
  if (s.strings.empty() && !s.heapPadding) return;
  out.Put("(string\n");
  for (const TSplitString& text : s.strings) {
    if (out.Cut()) break;
    const uint64_t begin = out.Put("  ").Offset();
    out.Put("string_").Hex(text.start, 4).MarkSince(begin, mkString, text.start);
    out.Put(" \"");
    WriteEscaped(out, s.Text(text));
    out.Put("\"\n");
  }
  if (s.heapPadding) out.Put("  // padding byte at $").Hex(s.stringsEnd - 1, 4).Put('\n');
  out.Put(")\n\n");
}

class TSplitWriter {
 public:
  TSplitWriter(TScriptContext& ctx, const TSplitScript& split) : ctx_(ctx), s_(split), out_(ctx.image.listing) {}

  void Write() {
    TScriptImage& im = ctx_.image;
    im.codeStart = static_cast<uint16_t>(s_.codeStart);
    im.codeEnd = static_cast<uint16_t>(s_.codeEnd);
    // A clear bit means code that no method has claimed yet. WriteDeclaration sets bits as it
    // decodes methods, and WriteProcedures looks for those still clear.
    im.codeMap.ClearRange(s_.codeStart, s_.codeEnd);
    for (const TSplitObject& object : s_.objects)
      for (const uint16_t offset : object.methodOffsets) {
        im.routines.push_back({offset, true});
        reached_.Set(offset);
      }
    // Only exports into code go in here: an object export holds a heap offset, which would mark an
    // unrelated place in the script.
    for (const TSplitExport& e : s_.exports)
      if (!e.isObject) reached_.Set(e.value);
    // Must come before any procedure is written, because WriteProcedures reads reached_ to tell
    // whether something refers to a procedure, and the reference may lie further on in the code.
    MarkSplitLabels(ctx_, s_, reached_);

    WriteHeader(out_, s_);
    WriteStrings(out_, s_);
    for (const TSplitObject& object : s_.objects) {
      if (out_.Cut()) break;
      WriteDeclaration(object);
    }
    // Has to follow the declarations: a method not yet claimed in codeMap would be listed as a
    // procedure.
    WriteProcedures();
    WriteExportsThatNameNothing();
    WriteData();
    WriteLocals();
    out_.Put("(return)");
  }

 private:
  void WriteDeclaration(const TSplitObject& object) {
    const TByteView& heap = s_.heap;
    for (size_t i = 0; i < s_.exports.size(); ++i)
      if (s_.exports[i].isObject && s_.exports[i].value == object.record.start)
        out_.Put("//EXPORTED Object #").Dec(static_cast<int64_t>(i)).Put('\n');
    const uint64_t name = out_.Put(object.isClass ? "(class " : "(instance ").Offset();
    out_.Raw(object.name).MarkSince(name, mkDecl, object.isClass ? object.record.Species(heap) : 0,
                                    object.isClass ? 1 : 0);
    if (!object.isClass) out_.Put(' ');
    // A class names its superclass, an instance its class; both by class number.
    const uint16_t other = object.record.SuperOrClass(heap);
    if (other != kNoClass) {
      LoadSuperclassTemplate(ctx_, other);
      const uint64_t super = out_.Put(" of ").Offset();
      out_.Raw(ctx_.superclass.name.value_or(""));
      if (out_.Offset() != super) out_.MarkSince(super, mkClassRef, other);
      out_.Put('\n');
    } else {
      out_.Put('\n');
    }
    // An instance's properties are named by its class's list.
    const std::vector<uint16_t>* names = object.isClass ? &object.propertySelectors : nullptr;
    if (!object.isClass && other != kNoClass) names = &ctx_.superclass.propertySelectors;
    out_.Put("\t(properties\n");
    for (uint32_t i = 0; i < object.record.words && !out_.Cut(); ++i) {
      const uint16_t value = object.record.Word(heap, i);
      const uint64_t begin = out_.Put("\t\t").Offset();
      if (names && i < names->size()) {
        WriteSelectorName(out_, ctx_.vocab, (*names)[i]);
        if (out_.Offset() != begin) out_.MarkSince(begin, mkSelector, (*names)[i], 3);
      } else
        out_.Put("property[").Dec(i).Put(']');
      out_.Put(' ').Dec(value);
      const uint32_t at = object.record.start + 2 * i;
      if (s_.HeapWordRelocated(at))
        if (const TSplitString* text = s_.StringAt(value)) WriteStringRemark(out_, s_, *text);
      out_.Put('\n');
    }
    out_.Put("\t)\n");
    // The selector list that the methods' property accesses use, kept apart from the template
    // that a method's own class lookups may replace.
    const std::vector<uint16_t> properties = names ? *names : std::vector<uint16_t>{};
    const std::string_view indent = object.isClass ? "\t" : "  ";
    TScriptImage& im = ctx_.image;
    for (size_t i = 0; i < object.methodOffsets.size() && !out_.Cut(); ++i) {
      const uint16_t start = object.methodOffsets[i];
      WriteMethodHeading(out_, ctx_, indent, object.methodSelectors[i], start);
      if (start < s_.codeStart || start >= s_.codeEnd) {
        out_.Put("\t\t// method_").Hex(start, 4).Put(" lies outside the code\n");
      } else if (im.listedMethods.Test(start)) {
        out_.Put("\t\t// same code as method_").Hex(start, 4).Put(" above\n");
      } else {
        im.listedMethods.Set(start);
        DisassembleSplitRoutine(ctx_, s_, start, names ? &properties : nullptr);
        im.codeMap.SetRange(start, std::max<uint32_t>(im.decodePosition, start + 1u));
      }
      out_.Put(indent).Put(")\n");
    }
    out_.Put(")\n\n");
  }

  void WriteProcedures() {
    TScriptImage& im = ctx_.image;
    uint32_t cursor = s_.codeStart;
    while (cursor < s_.codeEnd && !out_.Cut()) {
      if (im.codeMap.Test(static_cast<uint16_t>(cursor))) {
        cursor = im.codeMap.NextClear(cursor, s_.codeEnd);
        continue;
      }
      const uint8_t byte = s_.script.At(cursor);
      const uint8_t before = cursor > s_.codeStart ? s_.script.At(cursor - 1) : 0;
      if (cursor + 1 == s_.codeEnd && byte == 0 && s_.codeEnd % 2 == 0 && OpcodeOfRet(before)) {
        out_.Put("// padding byte at $").Hex(cursor, 4).Put("\n\n");
        break;
      }
      bool exported = false;
      for (size_t i = 0; i < s_.exports.size(); ++i)
        if (!s_.exports[i].isObject && s_.exports[i].value == cursor) {
          const uint64_t number = out_.Put("//EXPORTED Procedure #").Offset();
          out_.Dec(static_cast<int64_t>(i)).MarkSince(number, mkExported, static_cast<uint32_t>(i));
          out_.Put('\n');
          exported = true;
        }
      if (!exported && !reached_.Test(static_cast<uint16_t>(cursor)))
        out_.Put("// nothing in the script references this procedure\n");
      procedures_.Set(static_cast<uint16_t>(cursor));
      const uint64_t name = out_.Put("(procedure ").Offset();
      out_.Put("proc_").Hex(cursor, 4).MarkSince(name, mkProc, cursor);
      out_.Put('\n');
      DisassembleSplitRoutine(ctx_, s_, static_cast<uint16_t>(cursor), nullptr);
      out_.Put(")\n\n");
      if (im.decodePosition <= cursor) break;  // never loop
      cursor = im.decodePosition;
    }
  }

  // The lowest bit is not part of the opcode, so 0x48 and 0x49 both match.
  static bool OpcodeOfRet(uint8_t instructionByte) { return (instructionByte >> 1) == 0x24; }

  // Exports that reach neither a procedure nor an object are listed with their values.
  void WriteExportsThatNameNothing() {
    for (size_t i = 0; i < s_.exports.size() && !out_.Cut(); ++i) {
      const TSplitExport& e = s_.exports[i];
      // An export must hit an exact start. One that points into the middle of a procedure, or at a
      // method, is listed as naming no procedure.
      const bool names = e.isObject ? s_.ObjectAt(e.value) != nullptr : procedures_.Test(e.value);
      if (names) continue;
      out_.Put("// export ").Dec(static_cast<int64_t>(i)).Put(" = $").Hex(e.value, 4);
      out_.Put(e.isObject ? ": no object starts at this heap offset\n" : ": no procedure starts at this offset\n");
    }
  }

  // Bytes that no structure took, as data lines of up to 16 bytes.
  void WriteDataOf(const char* resource, const TByteView& data, const TOffsetBits& covered) {
    // Offsets are tested as 16-bit values, so anything past 0x10000 would wrap round and be
    // checked against the bits of the start.
    const auto size = static_cast<uint32_t>(std::min<size_t>(data.Size(), 0x10000));
    uint32_t at = 0;
    bool any = false;
    while (at < size && !out_.Cut()) {
      if (covered.Test(static_cast<uint16_t>(at))) {
        ++at;
        continue;
      }
      uint32_t end = at;
      while (end < size && end - at < kDataBytesPerLine && !covered.Test(static_cast<uint16_t>(end))) ++end;
      // The line is built in one reserved piece, so kDataLineRoom must hold the heading, the
      // resource name and three characters for each of kDataBytesPerLine bytes.
      TCursor line = out_.Reserve(kDataLineRoom);
      line.Text("// ").Text(resource).Text(" data at $").Hex4(at).Char(':');
      for (uint32_t k = at; k < end; ++k) line.Char(' ').Hex2(data.At(k));
      out_.Commit(line.Char('\n'));
      any = true;
      at = end;
    }
    if (any) out_.Put('\n');
  }

  void WriteData() {
    TOffsetBits covered;
    covered.ClearAll();
    if (s_.hasScript) {
      covered.SetRange(0, std::min<uint32_t>(8, static_cast<uint32_t>(s_.script.Size())));
      // Uses the exports actually read rather than the count in the header. Three exports cover
      // offsets 8 to 13.
      covered.SetRange(8, 8 + 2 * static_cast<uint32_t>(s_.exports.size()));
      for (const TSplitObject& object : s_.objects) {
        covered.SetRange(object.propertyList.start, object.propertyList.end);
        covered.SetRange(object.methodDictionary.start, object.methodDictionary.end);
      }
      covered.SetRange(s_.codeStart, s_.codeEnd);
      // The table counts only if its count word lies inside the script. It takes 2 bytes for the
      // count and 2 for each entry read: 5 entries at 0x0200 cover up to, not including, 0x020C.
      if (uint64_t{s_.relocationAt} + 2 <= s_.script.Size())
        covered.SetRange(s_.relocationAt, s_.relocationAt + 2 + 2 * static_cast<uint32_t>(s_.relocations.size()));
      WriteDataOf("script", s_.script, covered);
    }
    if (s_.hasHeap) {
      // The same bits are used again for the heap, whose offsets start afresh from 0.
      covered.ClearAll();
      covered.SetRange(0, std::min<uint32_t>(4, static_cast<uint32_t>(s_.heap.Size())));
      covered.SetRange(4, s_.localsEnd);
      for (const TSplitObject& object : s_.objects)
        covered.SetRange(object.record.start, object.record.start + 2 * uint32_t{object.record.words});
      // The strings' place is taken as known only when the chain of objects came to its end;
      // otherwise these bytes come out as data lines.
      if (s_.chain.ended) covered.SetRange(s_.chain.end, s_.stringsEnd);
      if (uint64_t{s_.heapRelocationAt} + 2 <= s_.heap.Size())
        covered.SetRange(s_.heapRelocationAt,
                         s_.heapRelocationAt + 2 + 2 * static_cast<uint32_t>(s_.heapRelocations.size()));
      WriteDataOf("heap", s_.heap, covered);
    }
  }

  void WriteLocals() {
    const uint32_t count = (s_.localsEnd - std::min<uint32_t>(4, s_.localsEnd)) / 2;
    if (count == 0) return;
    const uint64_t heading = out_.Put('(').Offset();
    out_.Put("local").MarkSince(heading, mkLocals);
    out_.Put(" // ").Dec(2 * count).Put(" \n");
    TOffsetBits& referenced = ctx_.refs.local;
    if (ctx_.image.scriptNumber == 0) {
      // Script 0's locals are the game's globals: mark every one another script used.
      referenced.ClearAll();
      ctx_.refs.global.ForEachSet([&](uint16_t g) { referenced.Set(static_cast<uint16_t>(2 * g)); });
    }
    const auto word = [&](uint32_t j) { return s_.heap.Word(4 + 2 * uint64_t{j}); };
    const auto stringOf = [&](uint32_t j) -> const TSplitString* {
      return s_.HeapWordRelocated(4 + 2 * j) ? s_.StringAt(word(j)) : nullptr;
    };
    // A slot stands alone when the code names it or it holds a string.
    const auto alone = [&](uint32_t j) { return referenced.Test(static_cast<uint16_t>(2 * j)) || stringOf(j); };
    for (uint32_t j = 0; j < count && !out_.Cut();) {
      const uint16_t w = word(j);
      const uint64_t slot = out_.Put("  ").Offset();
      out_.Put("local_").Hex(j, 4);
      const uint64_t slotEnd = out_.Offset();
      if (const TSplitString* text = stringOf(j)) {
        out_.Mark(slot, slotEnd, mkLocal, j, 1);
        out_.Put(" = string_").Hex(text->start, 4).Put(" // \"");
        WriteEscaped(out_, s_.Text(*text));
        out_.Put('"');
        ++j;
      } else if (referenced.Test(static_cast<uint16_t>(2 * j))) {
        out_.Mark(slot, slotEnd, mkLocal, j, 1);
        out_.Put(" = ").Dec(w).Put(" // $").Hex(w);
        ++j;
      } else {
        if (w > 9) out_.Put(" // ").Hex(w);
        uint32_t n = 1;
        while (j + n < count && !alone(j + n)) ++n;
        out_.Mark(slot, slotEnd, mkLocal, j, n);
        if (n == 1) {
          out_.Put(" = ").Dec(w);
        } else {
          out_.Put('[').Dec(n).Put("] = ");
          for (uint32_t k = 0; k < n; ++k) {
            out_.Put('$').Hex(word(j + k), 2).Put(' ');
            if ((n - 1 - k) % 20 == 19) out_.Put("\n\t\t");
          }
        }
        j += n;
      }
      out_.Put('\n');
    }
    out_.Put(")\n\n");
  }

  TScriptContext& ctx_;
  const TSplitScript& s_;
  TTextWriter& out_;
  TOffsetBits reached_;      // offsets that a call, branch, export or method names
  TOffsetBits procedures_;   // where procedures start
};

}  // namespace

void DisassembleSplitScript(TScriptContext& ctx, const std::string& scriptPath, const std::string& listingPath) {
  TScriptImage& im = ctx.image;
  const int number = ScriptNumberFromPath(scriptPath);
  auto scriptFile = ReadSplitHalf(ctx.run, static_cast<unsigned>(number), false);
  auto heapFile = ReadSplitHalf(ctx.run, static_cast<unsigned>(number), true);
  if (!scriptFile && !heapFile) return;
  for (const auto* file : {&scriptFile, &heapFile})
    if (*file && (*file)->length > kScriptFileLimit)
      ctx.run.AddMessage(Format("** Warning: %s of script %d is longer than 65537 bytes; only its first 65537 are listed!",
                                file == &scriptFile ? "The script resource" : "The heap resource", number));
  // Both halves count, each as far as its stored bytes allow (ListingLimitOf).
  const uint64_t inputBytes = (scriptFile ? ListedBytesOf(*scriptFile) : 0) + (heapFile ? ListedBytesOf(*heapFile) : 0);
  const uint64_t limit = ListingLimit(inputBytes);
  const bool lost = !OpenListing(ctx, listingPath, limit);
  const TFinishOnThrow finishOnThrow{im.listing};
  im.Reset();
  im.scriptNumber = number;
  ctx.refs.local.ClearAll();
  ctx.superclass.Clear();
  if (scriptFile && !heapFile)
    ctx.run.AddMessage(Format("** Warning: Script %d has no heap resource; its objects, strings and locals are "
                              "missing!", number));

  TSplitScript split;
  ReadSplitScript(split, DataOf(scriptFile), scriptFile.has_value(), DataOf(heapFile), heapFile.has_value());
  for (const std::string& problem : split.problems)
    ctx.run.AddMessage(Format("** Warning: Script %d: %s!", number, problem.c_str()));

  im.listing.Put("(script ").Dec(number).Put(")\n\n");
  TSplitWriter(ctx, split).Write();
  if (ctx.run.OnScriptWalked) ctx.run.OnScriptWalked(ctx, DataOf(scriptFile), DataOf(heapFile));

  CloseListing(ctx, listingPath, limit, lost);
}

}  // namespace vl
