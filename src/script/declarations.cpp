// Class and instance declarations with their properties and methods.
#include <cstdio>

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
    std::fprintf(stderr, "** Error at %04X: Class/Object ID not 0x1234!\n", idOffset);
    std::fflush(stderr);
    ctx.run.ShowMessageBox("-");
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
  // Counts below 4 wrap round; the offsets wrap with them and bytes past the data read as 0.
  rec.propertyValues.resize(rec.propertyCount);
  for (uint16_t& value : rec.propertyValues) value = im.ReadWord();
  if (isClass) {
    im.cursor = static_cast<uint16_t>(im.cursor + 8);
    rec.propertySelectors.resize(rec.propertyCount);
    for (uint16_t& selector : rec.propertySelectors) selector = im.ReadWord();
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

// " of NAME\n" after loading the template, or "\n" without a superclass. A template
// without a name (no class-table entry, or no block of that class in its script) shows
// an empty name.
void WriteSuperclass(TScriptContext& ctx, const TObjectRecord& rec) {
  if (static_cast<uint16_t>(rec.superclass) == kNoSuperclass) {
    ctx.image.Write("\n");
    return;
  }
  LoadSuperclassTemplate(ctx, static_cast<uint16_t>(rec.superclass));
  ctx.image.Write(Format(" of %s\n", ctx.superclass.name.value_or("").c_str()));
}

void WriteMethods(TScriptContext& ctx, const TObjectRecord& rec, bool isInstance) {
  const char* open = isInstance ? "  (method (%s) // method_%04X\n" : "\t(method (%s) // method_%04X\n";
  const char* close = isInstance ? "  )\n" : "\t)\n";
  for (uint32_t i = 0; i < rec.methodOffsets.size(); ++i) {
    ctx.image.Write(Format(open, SelectorName(ctx.vocab, rec.methodSelectors[i]).c_str(),
                           rec.methodOffsets[i]));
    DisassembleRoutine(ctx, static_cast<uint16_t>(i), &rec, isInstance);
    ctx.image.Write(close);
  }
}

}  // namespace

void LoadSuperclassTemplate(TScriptContext& ctx, uint16_t classNumber) {
  TSuperclassTemplate& tmpl = ctx.superclass;
  tmpl.Clear();
  const TClassEntry* entry = ClassLocation(ctx.vocab, classNumber);
  if (!entry) return;
  if (!entry->scriptRead) {
    ctx.run.AddMessage("** Warning: Unable to open file " +
                       ScriptPath(ctx.run.GameDirectory, entry->scriptNumber) + " for reading!");
    tmpl.name = Format("class[%d]", entry->scriptNumber);
    return;
  }
  if (!entry->blockPosition) return;
  // Read with the class table; the words the class script did not hold read as 0.
  tmpl.name = entry->name;
  tmpl.propertyValues = entry->propertyValues;
  tmpl.propertySelectors = entry->propertySelectors;
  tmpl.propertyValues.resize(entry->propertyCount);
  tmpl.propertySelectors.resize(entry->propertyCount);
}

void WriteClass(TScriptContext& ctx) {
  TObjectRecord rec;
  if (!ReadDeclaration(ctx, true, rec)) return;
  TScriptImage& im = ctx.image;
  im.Write(Format("(class %s", rec.name.c_str()));
  WriteSuperclass(ctx, rec);
  if (rec.propertyCount != 0) {
    im.Write("\t(properties\n");
    for (uint32_t i = 0; i < rec.propertyCount; ++i)
      im.Write(Format("\t\t%s %u\n", SelectorName(ctx.vocab, rec.propertySelectors[i]).c_str(),
                      rec.propertyValues[i]));
    im.Write("\t)\n");
  }
  WriteMethods(ctx, rec, false);
  im.Write(")\n\n");
  ctx.superclass.Clear();
}

void WriteInstance(TScriptContext& ctx) {
  TObjectRecord rec;
  if (!ReadDeclaration(ctx, false, rec)) return;
  TScriptImage& im = ctx.image;
  im.Write(Format("(instance %s ", rec.name.c_str()));
  WriteSuperclass(ctx, rec);
  const TSuperclassTemplate& tmpl = ctx.superclass;
  if (rec.propertyCount != 0 && !tmpl.propertyValues.empty()) {
    // Properties the template lacks compare and are named as 0.
    auto templateAt = [](const std::vector<uint16_t>& words, uint32_t i) -> uint16_t {
      return i < words.size() ? words[i] : 0;
    };
    bool differs = false;
    for (uint32_t i = 0; i < rec.propertyCount && !differs; ++i)
      differs = rec.propertyValues[i] != templateAt(tmpl.propertyValues, i);
    if (differs) {
      im.Write("\t(properties\n");
      for (uint32_t i = 0; i < rec.propertyCount; ++i)
        im.Write(Format("\t\t%s %u\n",
                        SelectorName(ctx.vocab, templateAt(tmpl.propertySelectors, i)).c_str(),
                        rec.propertyValues[i]));
      im.Write("\t)\n");
    }
  }
  WriteMethods(ctx, rec, true);
  im.Write(")\n\n");
  ctx.superclass.Clear();
}

}  // namespace vl
