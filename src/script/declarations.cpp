// Class and instance declarations with their properties and methods.
#include <algorithm>

#include "base/format.hpp"
#include "bytecode/routine.hpp"
#include "script/sections.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl {
namespace {

constexpr uint16_t kObjectId = 0x1234;
constexpr uint16_t kNoSuperclass = 0xFFFF;

// Reads a declaration at the cursor (the block's body). False, after reporting, when the ID
// word is wrong: the listing is then closed and the script's later writes are dropped.
bool ReadDeclaration(TScriptContext& ctx, bool isClass, TObjectRecord& rec) {
  TScriptImage& im = ctx.image;
  const uint16_t idOffset = im.cursor;
  if (im.ReadWord() != kObjectId) {
    ctx.run.Diagnose(Format("** Error at %04X: Class/Object ID not 0x1234!", idOffset));
    ctx.run.ShowMessageBox("-");  // kept on purpose: the box reads "-" (see ARCHITECTURE.md)
    im.listing.Drop();
    return false;
  }
  im.ReadWord();  // objectLocal
  const uint16_t f = im.ReadWord();
  rec.methodTable = static_cast<uint16_t>(f + im.cursor);
  rec.propertyCount = static_cast<uint16_t>(im.ReadWord() - 4);
  rec.species = static_cast<int16_t>(im.ReadWord());
  rec.superclass = static_cast<int16_t>(im.ReadWord());
  im.ReadWord();  // objectInfo
  rec.name = im.ZeroEnded(im.ReadWord());
  // Only the properties whose words (value, and for a class its selector) start inside the
  // script data are read: a count below 4 wraps round to nearly 65536, and must not have us
  // list the data again and again. A well-formed declaration lies inside the data whole.
  const uint32_t values = im.cursor;
  const uint32_t selectors = values + 2 * uint32_t{rec.propertyCount} + 8;
  const uint32_t lastWord = isClass ? selectors : values;
  const uint32_t listed =
      lastWord < im.dataSize ? std::min<uint32_t>(rec.propertyCount, (im.dataSize - lastWord + 1) / 2) : 0;
  rec.propertyValues.resize(listed);
  for (uint32_t i = 0; i < listed; ++i) rec.propertyValues[i] = im.Word(values + 2 * i);
  if (isClass) {
    rec.propertySelectors.resize(listed);
    for (uint32_t i = 0; i < listed; ++i) rec.propertySelectors[i] = im.Word(selectors + 2 * i);
  }
  const uint16_t m = rec.methodTable;
  const uint16_t n = im.Word(m);
  // Only methods whose code-offset entry starts inside the script data are listed: a
  // malformed count (up to 65535) must not have us decode the same bytes tens of
  // thousands of times. A well-formed method table always lies inside the data.
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t offsetEntry = uint32_t{m} + 4 + 2 * uint32_t{n} + 2 * i;
    if (offsetEntry >= im.dataSize) break;
    rec.methodSelectors.push_back(im.Word(static_cast<uint16_t>(m + 2 + 2 * i)));
    rec.methodOffsets.push_back(im.Word(static_cast<uint16_t>(offsetEntry)));
  }
  return true;
}

// One property line: its selector's name and its value.
void WriteProperty(TTextWriter& out, const TScriptContext& ctx, uint16_t selector, uint16_t value) {
  // The usual line, a name of up to kNameRoom bytes, through one cursor.
  const std::string_view* name = SelectorNameOf(ctx.vocab, selector);
  if (name && name->size() <= kNameRoom) {
    TCursor at = out.Reserve(kPropertyLineRoom);
    if (out.Marks() && !name->empty()) {
      const uint64_t begin = out.OffsetOf(at.Address()) + 2;
      out.Mark(begin, begin + name->size(), mkSelector, selector, 3);
    }
    out.Commit(at.Text("\t\t").Text(*name).Char(' ').SmallDec(value).Char('\n'));
    return;
  }
  out.Put("\t\t");
  if (out.Marks()) {
    const uint64_t begin = out.Offset();
    WriteSelectorName(out, ctx.vocab, selector);
    if (out.Offset() != begin) out.MarkSince(begin, mkSelector, selector, 3);
  } else {
    WriteSelectorName(out, ctx.vocab, selector);
  }
  out.Put(' ').Dec(value).Put('\n');
}

// " of NAME\n" after loading the template, or "\n" without a superclass. A template
// without a name (no class-table entry, or no block of that class in its script) shows
// an empty name.
void WriteSuperclass(TScriptContext& ctx, const TObjectRecord& rec) {
  if (static_cast<uint16_t>(rec.superclass) == kNoSuperclass) {
    // No class: nothing held from an earlier declaration may stand in for one.
    ctx.superclass.Clear();
    ctx.image.Write("\n");
    return;
  }
  LoadSuperclassTemplate(ctx, static_cast<uint16_t>(rec.superclass));
  const std::string_view name = ctx.superclass.name ? std::string_view(*ctx.superclass.name) : std::string_view();
  if (!name.empty()) ctx.image.listing.MarkAhead(4, name.size(), mkClassRef, static_cast<uint16_t>(rec.superclass));
  ctx.image.listing.Put(" of ").Raw(name).Put('\n');
}

void WriteMethods(TScriptContext& ctx, const TObjectRecord& rec, bool isInstance) {
  const std::string_view indent = isInstance ? "  " : "\t";
  TScriptImage& im = ctx.image;
  for (uint32_t i = 0; i < rec.methodOffsets.size() && !im.listing.Cut(); ++i) {
    const uint16_t start = rec.methodOffsets[i];
    WriteMethodHeading(im.listing, ctx, indent, rec.methodSelectors[i], start);
    // Code that an earlier method of this script starts at is listed once: a method table
    // whose entries all point at one long routine must not have it listed thousands of times.
    if (im.listedMethods.Test(start)) {
      im.listing.Put("\t\t// same code as method_").Hex(start, 4).Put(" above\n");
    } else {
      im.listedMethods.Set(start);
      DisassembleRoutine(ctx, static_cast<uint16_t>(i), &rec, isInstance);
    }
    im.listing.Put(indent).Put(")\n");
  }
}

}  // namespace

void WriteMarkedMethodHeading(TTextWriter& out, const TScriptContext& ctx, std::string_view indent,
                              uint16_t selector, uint16_t start) {
  const uint64_t name = out.Put(indent).Put("(method (").Offset();
  WriteSelectorName(out, ctx.vocab, selector);
  if (out.Offset() != name) out.MarkSince(name, mkSelector, selector, 2);
  const uint64_t method = out.Put(") // ").Offset();
  out.Put("method_").Hex(start, 4).MarkSince(method, mkMethod, start);
  out.Put('\n');
}

void LoadSuperclassTemplate(TScriptContext& ctx, uint16_t classNumber) {
  TSuperclassTemplate& tmpl = ctx.superclass;
  // Declarations in a row often name one superclass. A template depends only on the
  // vocabulary tables, which stay as they are for the whole script pass, and a script starts
  // with nothing held; a load that warns is never held, so its warning comes every time.
  if (tmpl.heldClass == classNumber) return;
  tmpl.Clear();
  const TClassEntry* entry = ClassLocation(ctx.vocab, classNumber);
  tmpl.heldClass = classNumber;
  if (!entry) return;
  if (!entry->scriptRead) {
    tmpl.heldClass = -1;
    // A class script found damaged was reported once, when the class table was read.
    if (!entry->scriptDamaged)
      ctx.run.AddMessage("** Warning: Unable to open file " +
                         ScriptPath(ctx.run.GameDirectory, entry->scriptNumber) + " for reading!");
    tmpl.name = Format("class[%d]", entry->scriptNumber);
    return;
  }
  if (!entry->blockPosition || entry->templateIndex == TClassEntry::kNoTemplate) return;
  // Read with the class table: only the values and selectors whose words start inside the
  // class script, so that a count reaching past the file (up to 65535 of each, for every
  // declaration that names the class) costs no more than the file holds.
  tmpl.name = entry->name;
  const TClassTemplate& read = ctx.vocab.templates[entry->templateIndex];
  read.ValuesInto(tmpl.propertyValues);
  read.SelectorsInto(tmpl.propertySelectors);
}

void WriteClass(TScriptContext& ctx) {
  TObjectRecord rec;
  if (!ReadDeclaration(ctx, true, rec)) return;
  TScriptImage& im = ctx.image;
  im.listing.MarkAhead(7, rec.name.size(), mkDecl, static_cast<uint16_t>(rec.species), 1);
  im.listing.Put("(class ").Raw(rec.name);
  WriteSuperclass(ctx, rec);
  if (!rec.propertyValues.empty()) {
    im.Write("\t(properties\n");
    for (uint32_t i = 0; i < rec.propertyValues.size() && !im.listing.Cut(); ++i)
      WriteProperty(im.listing, ctx, rec.propertySelectors[i], rec.propertyValues[i]);
    im.Write("\t)\n");
  }
  WriteMethods(ctx, rec, false);
  im.Write(")\n\n");
}

void WriteInstance(TScriptContext& ctx) {
  TObjectRecord rec;
  if (!ReadDeclaration(ctx, false, rec)) return;
  TScriptImage& im = ctx.image;
  im.listing.MarkAhead(10, rec.name.size(), mkDecl, 0, 0);
  im.listing.Put("(instance ").Raw(rec.name).Put(' ');
  WriteSuperclass(ctx, rec);
  const TSuperclassTemplate& tmpl = ctx.superclass;
  if (!rec.propertyValues.empty() && !tmpl.propertyValues.empty()) {
    // Properties the template lacks compare and are named as 0.
    auto templateAt = [](const std::vector<uint16_t>& words, uint32_t i) -> uint16_t {
      return i < words.size() ? words[i] : 0;
    };
    bool differs = false;
    for (uint32_t i = 0; i < rec.propertyValues.size() && !differs; ++i)
      differs = rec.propertyValues[i] != templateAt(tmpl.propertyValues, i);
    if (differs) {
      im.Write("\t(properties\n");
      for (uint32_t i = 0; i < rec.propertyValues.size() && !im.listing.Cut(); ++i)
        WriteProperty(im.listing, ctx, templateAt(tmpl.propertySelectors, i), rec.propertyValues[i]);
      im.Write("\t)\n");
    }
  }
  WriteMethods(ctx, rec, true);
  im.Write(")\n\n");
}

}  // namespace vl
