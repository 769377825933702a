// Split scripts ("1.001.000+") at the edges that decide their listing: what a loaded heap
// offset names, which exports are objects, the padding byte, whose property list names an
// instance's properties, a missing kernel table, and hostile script/heap pairs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.hpp"
#include "support/game_dir.hpp"
#include "testkit/split_builder.hpp"
#include "tools/sample_game_sci11.hpp"

namespace vl::test {
namespace {

using testkit::Asm;
using testkit::Bytes;
using testkit::ExportCode;
using testkit::ExportObject;
using testkit::SplitFiles;
using testkit::SplitObject;
using testkit::SplitScriptBuilder;

struct Listed {
  RunResult run;
  std::string listing;  // 005.sca
};

// Script 5 of the sample twin's vocabulary, with the given halves (either may be empty).
Listed ListScript5(const Bytes& script, const Bytes& heap) {
  GameDir game, output;
  for (const auto& [name, bytes] : sample::SplitSampleFiles())
    if (name != "heap.004") game.Put(name, bytes);
  if (!script.empty()) game.Put("script.005", script);
  if (!heap.empty()) game.Put("heap.005", heap);
  Listed listed;
  listed.run = test::Run(game.Path(), output.Path(), svSci11);
  if (output.Exists("005.sca")) listed.listing = output.Read("005.sca");
  return listed;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// lofsa names an object only at a record's start (chain walk), a string only at a string's
// start; one byte off names neither.
TEST(SplitScript, LoadedHeapOffsetsNameObjectsAndStringsAtTheirStartsOnly) {
  SplitScriptBuilder s;
  s.String("hi", "Hi");
  s.Object({"door", false, 0, 1, 0, 0, {}, {}, {}, {}});
  const uint16_t door = s.HeapOffset("door"), hi = s.HeapOffset("hi");
  s.Export(ExportCode{"go"});
  s.Code(Asm().Mark("go").W("lofsa", {door}).W("lofss", {hi}).W("lofsa", {door + 2}).W("lofss", {hi + 1}).Op("ret"));
  const Listed l = ListScript5(s.Build().script, s.Build().heap);
  EXPECT_TRUE(l.run.messages.empty()) << l.run.messages.front();
  EXPECT_TRUE(Has(l.listing, "\t\t    lofsa {door} // Instance @ $" + Format("%04X", door) + "\n")) << l.listing;
  EXPECT_TRUE(Has(l.listing, "\t\t    lofss \"Hi\" // String @ $" + Format("%04X", hi) + "\n"));
  EXPECT_TRUE(Has(l.listing, "\t\t    lofsa heap_" + Format("%04X", door + 2) + "\n"));
  EXPECT_TRUE(Has(l.listing, "\t\t    lofss heap_" + Format("%04X", hi + 1) + "\n"));
}

// The same number is an object when its slot is in the relocation table, code otherwise.
TEST(SplitScript, AnExportIsAnObjectExactlyWhenItsSlotIsRelocated) {
  SplitScriptBuilder s;
  s.Object({"rm5", false, 0, 1, 0, 0, {}, {}, {}, {}});
  const uint16_t rm5 = s.HeapOffset("rm5");
  s.Export(ExportObject{"rm5"});
  s.Export(rm5);  // the same value, unrelocated: a code offset
  s.Export(ExportCode{"go"});
  s.Code(Asm().Mark("go").Op("push0").Op("ret"));
  const Listed l = ListScript5(s.Build().script, s.Build().heap);
  EXPECT_TRUE(Has(l.listing, "//EXPORTED Object #0\n(instance rm5  of Actor\n")) << l.listing;
  EXPECT_TRUE(Has(l.listing, "// export 1 = $" + Format("%04X", rm5) + ": no procedure starts at this offset\n"));
  EXPECT_TRUE(Has(l.listing, "//EXPORTED Procedure #2\n(procedure proc_"));
}

// One 0x00 after the last ret that makes the code end at an even offset is padding; the
// same byte anywhere else is an instruction (bnot).
TEST(SplitScript, OnlyTheZeroAfterTheLastRetBeforeAnEvenEndIsPadding) {
  struct Case {
    const char* name;
    Asm code;
    bool padding;
  };
  const std::vector<Case> cases = {
      // The code starts at 10 (one export).
      {"ret, pad", Asm().Mark("go").Op("push0").Op("push0").Op("ret"), true},  // ends at 13
      {"no pad needed", Asm().Mark("go").Op("push0").Op("ret"), false},        // ends at 12
      {"zero not after ret", Asm().Mark("go").Op("push0").Op("ret").Op("push0").Raw({0x00}), false},
  };
  for (const Case& c : cases) {
    SplitScriptBuilder s;
    s.Export(ExportCode{"go"});
    s.Code(c.code);
    const SplitFiles files = s.Build();
    const Listed l = ListScript5(files.script, files.heap);
    EXPECT_EQ(Has(l.listing, "// padding byte at $"), c.padding) << c.name << "\n" << l.listing;
    EXPECT_EQ(Has(l.listing, "    bnot\n"), std::string(c.name) == "zero not after ret") << c.name;
  }
}

// An instance names its properties (in its listing and in its methods) by its class's list,
// the class being in another script; the class names its own.
TEST(SplitScript, AnInstanceUsesItsClassesPropertyList) {
  SplitScriptBuilder s;
  s.Object({"hero", false, 0, sample::cActor, 0, 0, {7, 8, 9, 10, 11}, {}, {}, {{sample::sDoit, "doit"}}});
  s.Object({"Thing", true, 9, sample::cObj, 0, sample::sName, {5}, {sample::sState}, {}, {{sample::sInit, "init"}}});
  s.Code(Asm().Mark("doit").Op("pToa", {22}).Op("ret").Mark("init").Op("pToa", {18}).Op("pToa", {22}).Op("ret"));
  const Listed l = ListScript5(s.Build().script, s.Build().heap);
  EXPECT_TRUE(l.run.messages.empty()) << l.run.messages.front();
  EXPECT_TRUE(Has(l.listing, "\t\tview 9\n\t\tloop 10\n\t\tcel 11\n")) << l.listing;
  EXPECT_TRUE(Has(l.listing, "  (method (doit) // method_")) << l.listing;
  EXPECT_TRUE(Has(l.listing, "\t\t    pToa view\n"));
  EXPECT_TRUE(Has(l.listing, "\t\tstate 5\n"));
  EXPECT_TRUE(Has(l.listing, "\t\t    pToa state\n\t\t    pToa property[11]\n"));
}

// Without VOCAB.999 a split game is listed with kernel calls by number, and one warning.
TEST(SplitScript, AMissingKernelTableLeavesKernelsNamedByNumber) {
  GameDir game, output;
  for (const auto& [name, bytes] : sample::SplitSampleFiles())
    if (name != "VOCAB.999") game.Put(name, bytes);
  const RunResult r = test::RunDetecting(game.Path(), output.Path());
  EXPECT_EQ(r.outcome, roCompleted);
  EXPECT_EQ(r.messages, std::vector<std::string>{
                            "** Warning: The game has no VOCAB.999; kernel functions are named by number!"});
  EXPECT_TRUE(Has(output.Read("000.sca"), "\t\t    callk Kernel[3] 6\n\n"));
  EXPECT_FALSE(output.Exists("vocab999.txt"));
  // An explicit older generation still needs it.
  EXPECT_EQ(test::Run(game.Path(), output.Path(), svSci1).outcome, roFilesMissing);
}

// A heap without its script is listed as data; a script without its heap keeps its code.
TEST(SplitScript, HalvesWithoutTheirPartner) {
  SplitScriptBuilder s;
  s.Local(4);
  s.String("t", "alone");
  s.Export(ExportCode{"go"});
  s.Code(Asm().Mark("go").Op("pushi", {1}).Op("ret"));
  const SplitFiles files = s.Build();
  const Listed heapOnly = ListScript5({}, files.heap);
  EXPECT_TRUE(heapOnly.run.messages.empty());
  EXPECT_TRUE(Has(heapOnly.listing, "// no script resource: the heap's data alone\n"));
  EXPECT_TRUE(Has(heapOnly.listing, "  string_0008 \"alone\"\n"));
  EXPECT_TRUE(Has(heapOnly.listing, "  local_0000 = 4\n"));
  const Listed scriptOnly = ListScript5(files.script, {});
  EXPECT_EQ(scriptOnly.run.messages, std::vector<std::string>{"** Warning: Script 5 has no heap resource; its "
                                                              "objects, strings and locals are missing!"});
  EXPECT_TRUE(Has(scriptOnly.listing, "//EXPORTED Procedure #0\n(procedure proc_000A\n"));
}

// Bytes that no part of the script takes are listed as data, 16 to a line.
TEST(SplitScript, UnclaimedBytesAreListedSixteenToALine) {
  SplitScriptBuilder s;
  s.Export(ExportCode{"go"});
  s.Code(Asm().Mark("go").Op("ret"));
  Bytes script = s.Build().script;
  const size_t end = script.size() - 2;  // the relocation table ends here
  for (uint8_t b = 0; b < 17; ++b) script.push_back(static_cast<uint8_t>(0xA0 + b));
  const Listed l = ListScript5(script, s.Build().heap);
  EXPECT_TRUE(Has(l.listing, Format("// script data at $%04llX: A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF\n"
                                    "// script data at $%04llX: B0\n\n",
                                    static_cast<unsigned long long>(end), static_cast<unsigned long long>(end + 16))))
      << l.listing;
}

// Original games store their relocation tables unsorted: the listing is the one of the same
// tables sorted.
TEST(SplitScript, UnsortedRelocationTablesListAsSortedOnes) {
  const auto build = [](bool unsorted) {
    SplitScriptBuilder s;
    for (const char* key : {"a", "b", "c"}) {
      s.LocalString(key);
      s.String(key, std::string("text ") + key);
    }
    s.Object({"door", false, 0, 1, 0, 0, {0}, {}, {{0, "b"}}, {}});
    s.Export(ExportObject{"door"});
    s.Export(ExportCode{"go"});
    s.Code(Asm().Mark("go").W("lofsa", {s.HeapOffset("c")}).W("lofss", {s.HeapOffset("door")}).Op("ret"));
    if (unsorted) s.UnsortedRelocations();
    return s.Build();
  };
  const SplitFiles sorted = build(false), unsorted = build(true);
  ASSERT_NE(sorted.heap, unsorted.heap);
  ASSERT_NE(sorted.script, unsorted.script);
  Listed a = ListScript5(sorted.script, sorted.heap), b = ListScript5(unsorted.script, unsorted.heap);
  EXPECT_TRUE(b.run.messages.empty()) << b.run.messages.front();
  // The script's table is shown as stored; the heap's in the order of its words.
  const std::string stored = "// script relocations: $0008 $000F $0012\n";
  const std::string reversed = "// script relocations: $0012 $000F $0008\n";
  ASSERT_TRUE(Has(a.listing, stored)) << a.listing;
  ASSERT_TRUE(Has(b.listing, reversed)) << b.listing;
  b.listing.replace(b.listing.find(reversed), reversed.size(), stored);
  EXPECT_TRUE(Has(a.listing, "  local_0002 = string_")) << a.listing;
  EXPECT_EQ(b.listing, a.listing);
}

// A heap alone is bounded by its own bytes: a listing far past 4 KiB is written whole.
TEST(SplitScript, AHeapAloneIsListedWhole) {
  SplitScriptBuilder s;
  for (int i = 0; i < 2000; ++i) s.Local(static_cast<uint16_t>(i));
  const Bytes heap = s.Build().heap;
  const Listed l = ListScript5({}, heap);
  EXPECT_TRUE(l.run.messages.empty()) << l.run.messages.front();
  EXPECT_GT(l.listing.size(), 8000u);
  EXPECT_TRUE(Has(l.listing, " $7CF \n")) << l.listing.substr(l.listing.size() - 300);
  EXPECT_EQ(l.listing.substr(l.listing.size() - 8), "(return)");
}

// callb names the procedure of an export of script 0 (which has three: code, an object,
// code), and gives the index itself from the export count on.
TEST(SplitScript, CallbNamesOnlyTheExportsScriptZeroHas) {
  SplitScriptBuilder s;
  s.Export(ExportCode{"go"});
  s.Code(Asm().Mark("go").Op("callb", {2, 0}).Op("callb", {3, 0}).Op("callb", {1, 0}).Op("ret"));
  const Listed l = ListScript5(s.Build().script, s.Build().heap);
  EXPECT_TRUE(Has(l.listing, "\t\t    callb proc_000_")) << l.listing;
  EXPECT_TRUE(Has(l.listing, "\t\t    callb public_000_0003 0\n")) << l.listing;
  EXPECT_TRUE(Has(l.listing, "\t\t    callb public_000_0001 0\n")) << l.listing;
}

// Hostile pairs: each is told, listed as far as it can be, and bounded by its input.
TEST(SplitScript, HostilePairsAreToldAndBounded) {
  auto base = [] {
    SplitScriptBuilder s;
    s.Local(1);
    s.String("t", "text");
    s.Object({"Box", true, 9, 0xFFFF, 0, sample::sName, {3}, {sample::sX}, {}, {{sample::sInit, "init"}}});
    s.Export(ExportCode{"go"});
    s.Code(Asm().Mark("go").Op("push0").Op("ret").Mark("init").Op("push1").Op("ret"));
    return s.Build();
  };
  auto patch = [](Bytes bytes, size_t at, uint16_t word) {
    bytes[at] = static_cast<uint8_t>(word);
    bytes[at + 1] = static_cast<uint8_t>(word >> 8);
    return bytes;
  };
  const SplitFiles ok = base();
  const size_t record = 2 + 4 + 2;  // the heap file's first record (one local)
  struct Case {
    const char* name;
    Bytes script, heap;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"script relocation table past the end", patch(ok.script, 2, 0xFFF0), ok.heap,
       "** Warning: Script 5: the script's relocation table at $FFF0 lies past its end"},
      {"heap relocation count past the end", ok.script, patch(ok.heap, 2 + ok.heap[2], 0x7FFF),
       "** Warning: Script 5: the heap's relocation table at $"},
      {"record that does not advance", ok.script, patch(ok.heap, record + 2, 0),
       "** Warning: Script 5: the object record at $0006 is 0 words long, fewer than 9!"},
      {"record past the data", ok.script, patch(ok.heap, record + 2, 0x4000),
       "** Warning: Script 5: the object record at $0006 runs past the data!"},
      {"not a record", ok.script, patch(ok.heap, record, 0x1235),
       "** Warning: Script 5: the object record at $0006 does not open with 0x1234!"},
      {"dictionary outside the script", ok.script, patch(ok.heap, record + 6, 0xFF00),
       "** Warning: Script 5: the method dictionary of Box at $FF00 lies outside the script's dictionaries!"},
      {"local count that wraps", ok.script, patch(ok.heap, 4, 0xFFFF),
       "** Warning: Script 5: the heap's 65535 locals run past its data!"},
      {"export count that wraps", patch(ok.script, 8, 0xFFFF), ok.heap,
       "** Warning: Script 5: the script's 65535 exports run past its code!"},
      {"header cut short", Bytes{0x82, 0x00, 0x04}, ok.heap,
       "** Warning: Script 5: the script resource is 1 bytes long, too short for its header!"},
  };
  for (const Case& c : cases) {
    const Listed l = ListScript5(c.script, c.heap);
    bool told = false;
    for (const std::string& m : l.run.messages) told = told || m.rfind(c.message, 0) == 0;
    EXPECT_TRUE(told) << c.name << ": " << (l.run.messages.empty() ? "no message" : l.run.messages.front());
    EXPECT_EQ(l.run.outcome, roCompleted) << c.name;
    EXPECT_TRUE(Has(l.listing, "(script 5)\n\n")) << c.name;
    EXPECT_TRUE(l.listing.size() <= ListingLimit(c.script.size() + c.heap.size())) << c.name;
    EXPECT_EQ(l.listing.substr(l.listing.size() - 8), "(return)") << c.name;
  }
}

}  // namespace
}  // namespace vl::test
