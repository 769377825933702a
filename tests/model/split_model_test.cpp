// The split script model at its bounds: relocation tables, export tables, locals, property
// lists and method dictionaries that end exactly where the next part begins (taken whole) or
// one entry later (told, and kept only as far as the data holds), and the pad byte after the
// strings told from an empty last string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.hpp"
#include "model/split_script.hpp"
#include "testkit/split_builder.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl {
namespace {

using testkit::Asm;
using testkit::Bytes;
using testkit::ExportCode;
using testkit::ExportObject;
using testkit::SplitFiles;
using testkit::SplitObject;
using testkit::SplitScriptBuilder;

// Both halves as files (with their 2-byte headers), and the model read from them.
struct Model {
  Bytes script, heap;
  TSplitScript split;
};

void Read(Model& m) {
  const auto data = [](const Bytes& file) { return TByteView(file.data() + 2, file.size() - 2); };
  ReadSplitScript(m.split, data(m.script), true, data(m.heap), true);
}

// Sets the word at `offset` of a resource's data (after its 2-byte header).
void Patch(Bytes& file, size_t offset, uint16_t word) {
  file.at(2 + offset) = static_cast<uint8_t>(word);
  file.at(2 + offset + 1) = static_cast<uint8_t>(word >> 8);
}

uint16_t WordAt(const Bytes& file, size_t offset) {
  return static_cast<uint16_t>(file.at(2 + offset) | file.at(2 + offset + 1) << 8);
}

// Three relocated script words (an object export, two lofsa operands) and three relocated heap
// words (a string local, the object's name, a string property).
SplitFiles Relocated() {
  SplitScriptBuilder s;
  s.LocalString("t");
  s.String("t", "text");
  s.String("u", "other");
  s.Object({"door", false, 0, 1, 0, 0, {0}, {}, {{0, "u"}}, {}});
  s.Export(ExportObject{"door"});
  s.Code(Asm().W("lofsa", {s.HeapOffset("t")}).W("lofsa", {s.HeapOffset("u")}).Op("ret"));
  return s.Build();
}

// A table's count set to `count` (the tables hold 3 entries and end at their resource's end).
TEST(SplitModel, RelocationTablesAtTheirEdges) {
  const SplitFiles built = Relocated();
  struct Row {
    const char* what;
    bool heap;
    uint16_t count;
    size_t kept;
    bool told;
  } rows[] = {
      {"script table ending at the end", false, 3, 3, false},
      {"script count one past the end", false, 4, 3, true},
      {"script count of the bytes left, not the entries", false, 6, 3, true},
      {"heap table ending at the end", true, 3, 3, false},
      {"heap count one past the end", true, 4, 3, true},
      {"heap count of the bytes left, not the entries", true, 6, 3, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Model m{built.script, built.heap, {}};
    Bytes& file = row.heap ? m.heap : m.script;
    const uint16_t at = WordAt(file, 0);
    ASSERT_EQ(WordAt(file, at), 3u);
    ASSERT_EQ(file.size(), 2u + at + 2 + 6);
    Patch(file, at, row.count);
    Read(m);
    std::vector<std::string> problems;
    if (row.told)
      problems.push_back(std::string("the ") + (row.heap ? "heap" : "script") + "'s relocation table at $" +
                         Format("%04X counts %u entries, more than its %llu bytes hold", at, row.count, static_cast<unsigned long long>(file.size() - 2)));
    EXPECT_EQ(m.split.problems, problems);
    EXPECT_EQ((row.heap ? m.split.heapRelocations : m.split.relocations).size(), row.kept);
    EXPECT_EQ(row.heap ? m.split.heapRelocationCount : m.split.relocationCount, row.count);
  }
}

// Each part may end exactly where the next begins; one word further is told.
TEST(SplitModel, PartsThatEndWhereTheNextBegins) {
  // Exports up to the relocation table, with no code: the table is at 8 + 2 x 3.
  SplitScriptBuilder exportsOnly;
  for (uint16_t e = 0; e < 3; ++e) exportsOnly.Export(uint16_t{e});
  const SplitFiles exportFiles = exportsOnly.Build();
  // Three locals, no object, no string: the records' end word at 10, the table at 12.
  SplitScriptBuilder localsOnly;
  for (int v = 0; v < 3; ++v) localsOnly.Local(0);  // zeros: no word read as a table's count
  const SplitFiles localFiles = localsOnly.Build();
  // A class of 10 words: its property list at 8 (20 bytes), its method dictionary at 28, the
  // code (ret, pad) at 30, the table at 32.
  SplitScriptBuilder oneClass;
  oneClass.Object({"Box", true, 9, 0xFFFF, 0, 0x20, {3}, {0x21}, {}, {}});
  oneClass.Code(Asm().Op("ret"));
  const SplitFiles classFiles = oneClass.Build();
  const size_t propertyListWord = 4 + 2 * 2;  // the record at heap offset 4, word 2

  struct Row {
    const char* what;
    SplitFiles files;
    bool heap;
    size_t offset;  // the word patched, in the script or the heap
    uint16_t value;
    std::vector<std::string> problems;
  } rows[] = {
      {"exports ending at the relocation table", exportFiles, false, 6, 3, {}},
      {"exports one past the relocation table", exportFiles, false, 6, 4,
       {"the script's 4 exports run past its code"}},
      // The records' end word then stands on the table: the chain finds no end before it.
      {"locals ending at the relocation table", localFiles, true, 0, 10,
       {"the object records run past the data at $000A"}},
      {"locals one past the relocation table", localFiles, true, 0, 8, {"the heap's 3 locals run past its data"}},
      {"property list ending at the relocation table", classFiles, true, propertyListWord, 32 - 20, {}},
      {"property list one past the relocation table", classFiles, true, propertyListWord, 32 - 18,
       {"the property list of Box at $000E lies outside the script's dictionaries"}},
  };
  ASSERT_EQ(WordAt(exportFiles.script, 0), 14u);
  ASSERT_EQ(WordAt(localFiles.heap, 0), 12u);
  ASSERT_EQ(WordAt(classFiles.script, 0), 32u);
  ASSERT_EQ(WordAt(classFiles.heap, propertyListWord), 8u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Model m{row.files.script, row.files.heap, {}};
    Patch(row.heap ? m.heap : m.script, row.offset, row.value);
    Read(m);
    EXPECT_EQ(m.split.problems, row.problems);
  }
  Model exports{exportFiles.script, exportFiles.heap, {}};
  Read(exports);
  EXPECT_EQ(exports.split.exports.size(), 3u);
  EXPECT_EQ(exports.split.codeStart, 14u);
  EXPECT_EQ(exports.split.codeEnd, 14u);
  Model locals{localFiles.script, localFiles.heap, {}};
  Patch(locals.heap, 0, 10);
  Read(locals);
  EXPECT_EQ(locals.split.localsEnd, 10u);
  Model box{classFiles.script, classFiles.heap, {}};
  Patch(box.heap, propertyListWord, 12);
  Read(box);
  ASSERT_EQ(box.split.objects.size(), 1u);
  EXPECT_EQ(box.split.objects[0].propertyList.start, 12u);
  EXPECT_EQ(box.split.objects[0].propertyList.end, 32u);
}

// Dictionaries lie past the export table: one whose words stand on an export slot is told,
// one that starts right after the table is read.
TEST(SplitModel, AMethodDictionaryOnTheExportTableIsTold) {
  SplitScriptBuilder s;
  s.Object({"door", false, 0, 1, 0, 0, {}, {}, {}, {{0x30, "open"}}});
  s.Export(uint16_t{1});  // read as a dictionary: one method
  s.Export(uint16_t{2});
  s.Code(Asm().Mark("open").Op("ret"));
  const SplitFiles files = s.Build();
  const size_t dictionaryWord = 4 + 2 * 3;  // the record at heap offset 4, word 3
  ASSERT_EQ(WordAt(files.heap, dictionaryWord), 12u);
  for (const uint16_t at : {uint16_t{8}, uint16_t{10}, uint16_t{12}}) {
    SCOPED_TRACE(at);
    Model m{files.script, files.heap, {}};
    Patch(m.heap, dictionaryWord, at);
    Read(m);
    const std::vector<std::string> told = {
        Format("the method dictionary of door at $%04X lies outside the script's dictionaries", at)};
    EXPECT_EQ(m.split.problems, at < 12 ? told : std::vector<std::string>{});
    EXPECT_EQ(m.split.objects.at(0).methodSelectors.size(), at < 12 ? 0u : 1u);
  }
}

// One zero byte that brings the strings to an even end pads them; at an odd end the same
// byte is an empty string.
TEST(SplitModel, ThePadByteIsNoEmptyString) {
  struct Row {
    const char* what;
    std::vector<std::string> texts;
    bool padded;  // by the builder
    std::vector<uint32_t> lengths;
    bool padding;
  } rows[] = {
      // The strings start at heap offset 6 (no locals, no object).
      {"empty last string at an odd end", {"abc", ""}, false, {3, 0}, false},
      {"zero at an even end", {"ab", ""}, false, {2}, true},
      {"pad byte after a string", {"abcd"}, true, {4}, true},
      {"no pad needed", {"abc"}, true, {3}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SplitScriptBuilder s;
    for (size_t i = 0; i < row.texts.size(); ++i) s.String("s" + std::to_string(i), row.texts[i]);
    if (!row.padded) s.NoStringPadding();
    const SplitFiles files = s.Build();
    Model m{files.script, files.heap, {}};
    Read(m);
    EXPECT_TRUE(m.split.problems.empty()) << m.split.problems.front();
    std::vector<uint32_t> lengths;
    for (const TSplitString& text : m.split.strings) lengths.push_back(text.length);
    EXPECT_EQ(lengths, row.lengths);
    EXPECT_EQ(m.split.heapPadding, row.padding);
  }
}

// Original games store their relocation tables unsorted: each entry still marks its word.
TEST(SplitModel, UnsortedHeapRelocationsMarkEveryWord) {
  SplitScriptBuilder s;
  for (const char* key : {"a", "b", "c"}) {
    s.LocalString(key);
    s.String(key, std::string("text ") + key);
  }
  s.Object({"door", false, 0, 1, 0, 0, {}, {}, {}, {}});
  s.UnsortedRelocations();
  const SplitFiles files = s.Build();
  const uint16_t at = WordAt(files.heap, 0);
  ASSERT_EQ(WordAt(files.heap, at), 4u);
  ASSERT_GT(WordAt(files.heap, at + 2), WordAt(files.heap, at + 4));  // stored in descending order
  Model m{files.script, files.heap, {}};
  Read(m);
  for (const uint16_t word : {uint16_t{4}, uint16_t{6}, uint16_t{8}})
    EXPECT_TRUE(m.split.HeapWordRelocated(word)) << word;
  EXPECT_TRUE(m.split.HeapWordRelocated(s.HeapOffset("door") + 16));
  EXPECT_FALSE(m.split.HeapWordRelocated(10));
}

// The export table read before the script pass: its count bounded by the entries the data
// holds; an export is an object only when its own, even, slot is relocated.
TEST(SplitModel, ExportTablesAtTheirEdges) {
  struct Row {
    const char* what;
    uint16_t count;            // stored; the data holds 3 slots' words (2 exports, the table's count)
    uint16_t relocation;       // the one extra relocation entry
    std::vector<bool> objects;  // per export read
  } rows[] = {
      {"count within the table", 2, 8, {true, false}},
      {"count of the bytes, not the entries", 0xFF, 10, {false, true, false, false}},
      {"odd slot next to an export", 2, 9, {false, false}},
      {"odd slot next to the second export", 2, 11, {false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SplitScriptBuilder s;
    s.Export(uint16_t{0x20});
    s.Export(uint16_t{0x22});
    s.ExtraRelocation(row.relocation);
    Bytes script = s.Build().script;
    Patch(script, 6, row.count);
    const TByteView data(script.data() + 2, script.size() - 2);
    const std::vector<TSplitExport> exports = SplitExportsOf(data);
    std::vector<bool> objects;
    for (const TSplitExport& e : exports) objects.push_back(e.isObject);
    // The table stands after the two slots: a count of 0xFF reads it, and its one entry, as
    // exports 2 and 3; the 16 bytes of data hold no more.
    EXPECT_EQ(objects, row.objects);
  }
}

}  // namespace
}  // namespace vl
