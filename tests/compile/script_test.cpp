// Whole scripts: the file's blocks and data as the fan compiler lays them out, the edges of
// the branch forms and of the format, new selectors, and scripts of the shared real game
// written by hand that must compile to its bytes exactly.
#include <gtest/gtest.h>

#include <filesystem>

#include "compile_fixture.hpp"
#include "platform/files.hpp"

namespace vl::test {
namespace {

using testkit::Asm;
using testkit::Label;

uint16_t WordAt(const testkit::Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// An instance whose name property gives another name than its symbol: the name word names the
// property's string, and the symbol's text is stored as well, named by nothing, as the fan
// compiler's scripts show.
TEST(CompileScript, NamePropertyKeepsTheSymbolsStringToo) {
  const compile::TCompileResult result = CompileText(
      "(script# 5)\n(instance metal_bar of Prop\n    (properties name \"metal bar\" x 3)\n)\n"
      "(instance door of Prop\n    (properties name \"door\")\n)\n");
  ASSERT_TRUE(result.Ok()) << result.errors[0];
  const auto blocks = Blocks(result.files[0].bytes);
  std::vector<uint16_t> types;
  for (const auto& [type, block] : blocks) types.push_back(type);
  ASSERT_EQ(types, (std::vector<uint16_t>{1, 1, 5, 8}));
  const testkit::Bytes& strings = blocks[2].second;
  EXPECT_EQ(std::string(strings.begin() + 4, strings.end()), std::string("door\0metal bar\0metal_bar\0", 26));
  const size_t stringsAt = blocks[0].second.size() + blocks[1].second.size();
  EXPECT_EQ(WordAt(blocks[0].second, 18), stringsAt + 4 + 5);  // the name word: "metal bar"
}

TEST(CompileScript, BlocksStringsSaidSpecsAndRelocation) {
  const std::string text = R"((script# 5)
(public door 0 p 1)
(local count [names 2] = ["one" "two"] flag = 1)
(procedure (p)
    (Print "Hello")
    (Print "Hello")
    (if (Said 'look/tree') (door init:))
)
(class Door of Prop
    (properties view 9 locked 0)
    (method (init) (super init:))
)
(instance door of Door
    (properties x 100 locked 1)
)
)";
  const compile::TCompileResult result = CompileText(text);
  ASSERT_TRUE(result.Ok()) << result.errors[0];
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].name, "script.005");
  const testkit::Bytes& file = result.files[0].bytes;
  EXPECT_EQ(file[0], 0x82);
  std::vector<uint16_t> types;
  for (const auto& [type, block] : Blocks(file)) {
    types.push_back(type);
    EXPECT_EQ(block.size() % 2, 0u) << type;  // every block is padded to an even length
  }
  // Exports, code, said specs, classes, instances, strings, locals, relocation.
  EXPECT_EQ(types, (std::vector<uint16_t>{7, 2, 4, 6, 1, 5, 10, 8}));
  const auto blocks = Blocks(file);
  auto offsetOf = [&](size_t index) {
    size_t at = 0;
    for (size_t i = 0; i < index; ++i) at += blocks[i].second.size();
    return static_cast<uint16_t>(at);
  };
  // Strings once each, in byte order: the object names, the literal, the locals' strings.
  const testkit::Bytes& strings = blocks[5].second;
  const std::string body(strings.begin() + 4, strings.end());
  EXPECT_EQ(body, std::string("Door\0Hello\0door\0one\0two\0", 24));
  // Both lofss of "Hello" reach the one string.
  const testkit::Bytes code = CodeOf(result);
  const uint16_t hello = static_cast<uint16_t>(offsetOf(5) + 4 + 5);
  std::vector<uint16_t> lofssTargets;
  for (size_t i = 0; i + 2 < code.size(); ++i)
    if (code[i] == 0x74) lofssTargets.push_back(static_cast<uint16_t>(offsetOf(1) + 4 + i + 3 + WordAt(code, i + 1)));
  ASSERT_GE(lofssTargets.size(), 2u);
  EXPECT_EQ(lofssTargets[0], hello);
  EXPECT_EQ(lofssTargets[1], hello);
  // The said spec: look / tree, then its end byte; padded.
  const testkit::Bytes& said = blocks[2].second;
  EXPECT_EQ(testkit::Bytes(said.begin() + 4, said.end()),
            (testkit::Bytes{0x00, 0x01, 0xF2, 0x00, 0x02, 0xFF}));
  // The class: its properties are Prop's and its own new one; species 3, superclass Prop.
  const testkit::Bytes& door = blocks[3].second;
  EXPECT_EQ(WordAt(door, 4), 0x1234);
  EXPECT_EQ(WordAt(door, 10), 4 + 4);  // V: four fixed, y x view locked
  EXPECT_EQ(WordAt(door, 12), 3);
  EXPECT_EQ(WordAt(door, 14), 1);
  EXPECT_EQ(WordAt(door, 16), 0x8000);
  EXPECT_EQ(WordAt(door, 24), 9);                        // view
  EXPECT_EQ(WordAt(door, 20 + 2 * 4 + 6), 8);            // the fixed selectors end with name's
  EXPECT_EQ(WordAt(door, 28 + 2 * 4 + 6), 21);           // locked: a new selector
  // The instance: its values over its class's, its class in species and superclass.
  const testkit::Bytes& instance = blocks[4].second;
  EXPECT_EQ(WordAt(instance, 12), 3);
  EXPECT_EQ(WordAt(instance, 14), 3);
  EXPECT_EQ(WordAt(instance, 22), 100);
  EXPECT_EQ(WordAt(instance, 24), 9);
  EXPECT_EQ(WordAt(instance, 26), 1);
  // Exports: the instance's address (its block + 12) and the procedure's code offset.
  EXPECT_EQ(WordAt(blocks[0].second, 6), offsetOf(4) + 12);
  EXPECT_EQ(WordAt(blocks[0].second, 8), offsetOf(1) + 4);
  // Locals: count, the two string offsets, flag.
  const testkit::Bytes& locals = blocks[6].second;
  EXPECT_EQ(WordAt(locals, 4), 0);
  EXPECT_EQ(WordAt(locals, 6), offsetOf(5) + 4 + 16);
  EXPECT_EQ(WordAt(locals, 10), 1);
  // Relocation: both objects' name words and the two string-valued locals, in order.
  const testkit::Bytes& relocation = blocks[7].second;
  EXPECT_EQ(WordAt(relocation, 4), 4);
  EXPECT_EQ(WordAt(relocation, 6), offsetOf(3) + 18);
  EXPECT_EQ(WordAt(relocation, 8), offsetOf(4) + 18);
  EXPECT_EQ(WordAt(relocation, 10), offsetOf(6) + 6);
  EXPECT_EQ(WordAt(relocation, 12), offsetOf(6) + 8);
  // The new selector is reported.
  EXPECT_EQ(result.newSelectors, (std::map<std::string, uint16_t>{{"locked", 21}}));
}

// The split layout (SCI1.1): a script resource and a heap resource, each ending exactly with
// its relocation table; lofsa loads the string's heap offset; an object's export slot is
// relocated; the record leads with the nine fixed words.
TEST(CompileScript, SplitLayout) {
  compile::TGameNames names = SmallGame();
  names.split = true;
  compile::TCompileOptions options;
  options.layout = compile::TScriptLayout::Split;
  const auto result = CompileText(R"((script# 5)
(public door 0 p 1)
(local count = 3)
(procedure (p) (Print "Hello"))
(instance door of Prop (properties x 100) (method (init) (Print "Hello")))
)", &names, options);
  ASSERT_TRUE(result.Ok()) << result.errors[0];
  ASSERT_EQ(result.files.size(), 2u);
  EXPECT_EQ(result.files[0].name, "5.scr");
  EXPECT_EQ(result.files[1].name, "5.hep");
  const testkit::Bytes script(result.files[0].bytes.begin() + 2, result.files[0].bytes.end());
  const testkit::Bytes heap(result.files[1].bytes.begin() + 2, result.files[1].bytes.end());
  EXPECT_EQ(result.files[0].bytes[0], 0x82);
  EXPECT_EQ(result.files[1].bytes[0], 0x91);
  // Each relocation table ends the resource exactly.
  const uint16_t sr = WordAt(script, 0), hr = WordAt(heap, 0);
  EXPECT_EQ(sr + 2 + 2 * WordAt(script, sr), script.size());
  EXPECT_EQ(hr + 2 + 2 * WordAt(heap, hr), heap.size());
  // Exports: the object (its slot relocated) and the procedure.
  EXPECT_EQ(WordAt(script, 6), 2);
  const uint16_t record = WordAt(script, 8);
  EXPECT_EQ(record, 4 + 2);  // after the one local
  EXPECT_EQ(WordAt(heap, 2), 1);
  EXPECT_EQ(WordAt(heap, 4), 3);
  EXPECT_EQ(WordAt(heap, record), 0x1234);
  EXPECT_EQ(WordAt(heap, record + 2), 9 + 3);  // nine fixed words and Prop's three
  EXPECT_EQ(WordAt(heap, record + 10), 0xFFFF);  // an instance has no species
  EXPECT_EQ(WordAt(heap, record + 12), 1);       // its class
  EXPECT_EQ(WordAt(heap, record + 20), 100);     // x
  std::vector<uint16_t> scriptRelocations;
  for (uint16_t i = 0; i < WordAt(script, sr); ++i) scriptRelocations.push_back(WordAt(script, sr + 2 + 2 * i));
  ASSERT_EQ(scriptRelocations.size(), 3u);  // the object's export slot, two lofss
  EXPECT_EQ(scriptRelocations[0], 8);
  // Both lofss load the one "Hello" of the heap.
  const uint16_t hello = WordAt(script, scriptRelocations[1]);
  EXPECT_EQ(WordAt(script, scriptRelocations[2]), hello);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(heap.data() + hello)), "Hello");
  // Said specs do not exist in this generation.
  EXPECT_FALSE(CompileText("(script# 5)\n(procedure (p) (Said 'look'))\n", &names, options).Ok());
}

// SCI2 and SCI2.1: the frame operand of a send or call is two bytes in both forms.
TEST(CompileScript, WideFramesForSci2) {
  compile::TGameNames names = SmallGame();
  names.split = true;
  compile::TCompileOptions options;
  options.layout = compile::TScriptLayout::Split;
  options.wideFrames = true;
  const auto result = CompileText("(script# 5)\n(procedure (p param1) (param1 init:) (Random 1))\n", &names, options);
  ASSERT_TRUE(result.Ok()) << result.errors[0];
  const testkit::Bytes& script = result.files[0].bytes;
  // Header (2), four words, no exports: the code at offset 8, after the resource header.
  const testkit::Bytes code(script.begin() + 2 + 8, script.begin() + 2 + 8 + 14);
  EXPECT_EQ(code, (testkit::Bytes{0x39, 0x09, 0x76, 0x87, 0x01, 0x4A, 0x04, 0x00,   // pushi init; push0; lap 1; send 4
                                  0x78, 0x78, 0x43, 0x01, 0x02, 0x00}));            // push1; push1; callk Random 2
}

// The bnt of (if param1 BODY) jumps BODY's length: 127 bytes keep the byte form, 128 take
// the word form.
TEST(CompileScript, BranchAtTheEdgeOfTheByteForm) {
  for (const int length : {127, 128}) {
    const std::string body = length == 127 ? Repeat("(++ a)", 61) + "(= a 300)" : Repeat("(++ a)", 64);
    const auto result = CompileText("(script# 5)\n(local a)\n(procedure (p param1) (if param1 " + body + "))\n");
    ASSERT_TRUE(result.Ok()) << length;
    const testkit::Bytes code = CodeOf(result);
    Asm expected;
    expected.Op("lap", {1});
    if (length == 127) expected.Op("bnt", {127});
    else expected.W("bnt", {128});
    EXPECT_EQ(testkit::Bytes(code.begin(), code.begin() + (length == 127 ? 4 : 5)), expected.Assemble(4)) << length;
  }
}

// The jmp back to a loop's head: 127 bytes back keep the byte form; 128 back, which the byte
// could hold, take the word form, as the fan compiler's code has it.
TEST(CompileScript, JumpBackAtTheEdgeOfTheByteForm) {
  for (const int back : {127, 128}) {
    // H: lap 1 (2); bnt X (2); body; jmp H (2): the distance back is 2 + 2 + body + 2.
    const int body = back - 6;
    const std::string text = (body % 2 ? std::string("(= a 300)") : std::string()) + Repeat("(++ a)", (body - (body % 2 ? 5 : 0)) / 2);
    const auto result = CompileText("(script# 5)\n(local a)\n(procedure (p param1) (while param1 " + text + "))\n");
    ASSERT_TRUE(result.Ok()) << back;
    const testkit::Bytes code = CodeOf(result);
    const size_t jmpAt = 4 + static_cast<size_t>(body);
    EXPECT_EQ(code[jmpAt], back == 127 ? 0x33 : 0x32) << back;  // jmp: byte form, word form
    if (back == 127) {
      EXPECT_EQ(static_cast<int8_t>(code[jmpAt + 1]), -127);
    }
  }
}

// A loop whose body passes 32 KB: the back jump's distance is beyond a signed word and is
// stored modulo 65536, which lands on the loop head.
TEST(CompileScript, CodePast32KB) {
  const auto result =
      CompileText("(script# 5)\n(local a)\n(procedure (p param1) (while param1 " + Repeat("(= a 300)", 6600) + "))\n");
  ASSERT_TRUE(result.Ok()) << result.errors[0];
  const testkit::Bytes code = CodeOf(result);
  ASSERT_GT(code.size(), 33000u);
  // lap 1; bnt.w X; body; jmp.w H; X: ret
  const size_t jmpAt = 2 + 3 + 6600 * 5;
  ASSERT_EQ(code[jmpAt], 0x32);  // jmp, word form
  const uint16_t next = static_cast<uint16_t>(4 + jmpAt + 3);
  EXPECT_EQ(static_cast<uint16_t>(next + WordAt(code, jmpAt + 1)), 4);
  EXPECT_EQ(code[2], 0x30);      // bnt, word form
  EXPECT_EQ(static_cast<uint16_t>(4 + 5 + WordAt(code, 3)), 4 + jmpAt + 3);
}

// A class the game's class table lacks gets the next class number; instances of it and
// references to it use that number, and the class table written for it holds its script.
TEST(CompileScript, NewClassGetsTheNextNumber) {
  compile::TGameNames names = SmallGame();
  const auto result = CompileText(R"((script# 5)
(class Gadget of Prop (properties view 3))
(instance gadget of Gadget)
(procedure (p) (Gadget new:))
)", &names);
  ASSERT_TRUE(result.Ok()) << result.errors[0];
  EXPECT_EQ(result.newClasses, (std::map<std::string, uint16_t>{{"Gadget", 4}}));
  const auto blocks = Blocks(result.files[0].bytes);
  EXPECT_EQ(WordAt(blocks[1].second, 12), 4);  // the class's species
  EXPECT_EQ(WordAt(blocks[2].second, 14), 4);  // the instance's class
  compile::AddNewClasses(names, result);
  EXPECT_EQ(compile::ClassVocabulary(names), testkit::ClassTableFile({999, 998, 997, 5, 5}));
  EXPECT_EQ(names.classes[4].values, (std::vector<uint16_t>{0, 0, 3}));
}

// (use 12) with 012.sc beside the source: its public names are called through its exports.
TEST(CompileScript, UseReadsTheOtherScriptsSourceForItsPublicNames) {
  compile::TGameNames names = SmallGame();
  const compile::TIncludeReader beside = [](const std::string& name) -> std::optional<std::string> {
    if (name == "012.sc") return "(script# 12)\n(public Other 0 Clamp 1)\n(procedure (Clamp a) a)\n";
    return std::nullopt;
  };
  const auto result = compile::CompileSource("5.sc", "(script# 5)\n(use 12)\n(procedure (p) (Clamp 3))\n", names, beside);
  ASSERT_TRUE(result.Ok()) << result.errors[0];
  Asm expected;
  expected.W("push1").Op("pushi", {3}).Op("calle", {12, 1, 2}).W("ret");
  EXPECT_EQ(CodeOf(result), Assembled(expected, 4));
}

// (use Main) as fan sources write it: Main.sc beside the source gives script 0's public
// procedures and its globals' names.
TEST(CompileScript, UseByNameGivesScript0sGlobalsAndPublics) {
  compile::TGameNames names = SmallGame();
  const compile::TIncludeReader beside = [](const std::string& name) -> std::optional<std::string> {
    if (name == "Main.sc") return "(script# 0)\n(public Clamp 1)\n(local gEgo [gArr 3] gScore = 5)\n(procedure (Clamp) 0)\n";
    return std::nullopt;
  };
  const auto result = compile::CompileSource("5.sc", "(script# 5)\n(use Main)\n(procedure (p) (= gScore 1) (Clamp gEgo))\n",
                                             names, beside);
  ASSERT_TRUE(result.Ok()) << result.errors[0];
  Asm expected;
  expected.Op("ldi", {1}).Op("sag", {4}).W("push1").Op("lsg", {0}).Op("callb", {1, 2}).W("ret");
  EXPECT_EQ(CodeOf(result), Assembled(expected, 4));
  const auto missing = compile::CompileSource("5.sc", "(script# 5)\n(use Nowhere)\n", names, beside);
  ASSERT_FALSE(missing.Ok());
  EXPECT_EQ(missing.errors[0], "5.sc:2:6: error: cannot find the source of the used script 'Nowhere' (Nowhere.sc)");
}

// (include game.sh): the header's defines (a number, a folded list, a string) serve the code
// after the text the include reader gave is gone; a header that cannot be read is an error.
TEST(CompileScript, IncludedHeadersDefinesServeTheCode) {
  compile::TGameNames names = SmallGame();
  const compile::TIncludeReader beside = [](const std::string& name) -> std::optional<std::string> {
    if (name == "game.sh")
      return std::string("(define SEVEN 7)\n(define BOTH (| 1 2))\n(define MSG \"a message long enough for the heap\")\n");
    return std::nullopt;
  };
  const auto result = compile::CompileSource(
      "5.sc", "(script# 5)\n(include game.sh)\n(procedure (p &tmp t) (= t BOTH) (Print MSG) (return SEVEN))\n", names,
      beside);
  ASSERT_TRUE(result.Ok()) << result.errors[0];
  const testkit::Bytes code = CodeOf(result);
  ASSERT_GE(code.size(), 9u);
  Asm head;
  head.Op("link", {1}).Op("ldi", {3}).Op("sat", {0}).W("push1");
  const testkit::Bytes start = head.Assemble(4);
  EXPECT_EQ(testkit::Bytes(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(start.size())), start);
  const std::string file(result.files[0].bytes.begin(), result.files[0].bytes.end());
  EXPECT_NE(file.find("a message long enough for the heap"), std::string::npos);
  const auto missing = compile::CompileSource("5.sc", "(script# 5)\n(include nothing.sh)\n", names, beside);
  ASSERT_FALSE(missing.Ok());
  EXPECT_EQ(missing.errors[0], "5.sc:2:10: error: cannot read the included file 'nothing.sh'");
}

TEST(CompileScript, NewSelectorsAreNumberedAndTheVocabularyHoldsThem) {
  compile::TGameNames names = SmallGame();
  const auto result = CompileText("(script# 5)\n(procedure (p param1) (param1 frobnicate: 1 twiddle:))\n", &names);
  ASSERT_TRUE(result.Ok());
  EXPECT_EQ(result.newSelectors, (std::map<std::string, uint16_t>{{"frobnicate", 21}, {"twiddle", 22}}));
  EXPECT_EQ(names.selectorNames.size(), 21u);  // the names change only when told
  compile::AddNewSelectors(names, result);
  const testkit::Bytes vocab = compile::SelectorVocabulary(names);
  std::vector<std::string> all = names.selectorNames;
  EXPECT_EQ(vocab, testkit::SelectorFile(all));
  // A file with errors numbers nothing.
  compile::TGameNames again = SmallGame();
  EXPECT_FALSE(CompileText("(script# 5)\n(procedure (p param1) (param1 frobnicate:) (nothing))\n", &again).Ok());
  EXPECT_EQ(again.selectorNames.size(), 21u);
}

// Scripts of the shared real game (built by the fan compiler), written by hand: each compiles
// to the game's own file byte for byte.
TEST(CompileScript, RealGameScriptsWrittenByHand) {
  const std::filesystem::path game = "/work/shared/games/betrayed-alliance-1/extracted";
  if (!std::filesystem::exists(game)) GTEST_SKIP() << "the shared real game is absent";
  // Only the names these two scripts use.
  compile::TGameNames names;
  const std::pair<const char*, uint16_t> selectors[] = {
      {"name", 23}, {"init", 87}, {"setScript", 122}, {"posn", 196}, {"loop", 6}, {"state", 10}, {"cycles", 16},
      {"setCycle", 126}, {"cycleSpeed", 163}, {"view", 5}, {"handleEvent", 111}, {"doit", 60}, {"onControl", 219},
      {"newRoom", 248}, {"changeState", 120}};
  for (const auto& [n, v] : selectors) names.selectors[n] = v;
  names.nextSelector = 383;
  names.kernels = {{"Load", 0}, {"DisposeScript", 3}, {"Said", 37}};
  names.classes.resize(60);
  auto cls = [&](const char* name, uint16_t number, std::vector<uint16_t> sels, std::vector<uint16_t> values) {
    names.classes[number].name = name;
    names.classes[number].number = number;
    names.classes[number].selectors = std::move(sels);
    names.classes[number].values = std::move(values);
    names.classByName[name] = number;
  };
  // Script's eleven properties, state and cycles where it has them.
  cls("Script", 6, {900, 10, 901, 902, 16, 903, 904, 905, 906, 907, 908}, {0, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  cls("End", 31, {}, {});
  cls("Rm", 58, std::vector<uint16_t>(17, 999), std::vector<uint16_t>(17, 0));
  // Rm's properties whose values the instance sets, and Act's.
  names.selectors["picture"] = 300;
  names.classes[58].selectors[5] = 300;
  names.classes[58].values[6] = 0xFFFF;
  names.classes[58].values[15] = 160;
  names.classes[58].values[16] = 35536;
  cls("Act", 39, {}, {});
  names.classes[39].selectors = std::vector<uint16_t>(38, 999);
  names.classes[39].values = std::vector<uint16_t>(38, 0);
  const uint16_t actSelectors[] = {3, 4, 5, 301, 302};  // y x view yStep illegalBits
  names.selectors["y"] = 3;
  names.selectors["x"] = 4;
  names.selectors["yStep"] = 301;
  names.selectors["illegalBits"] = 302;
  names.selectors["xStep"] = 303;
  names.classes[39].selectors[0] = actSelectors[0];
  names.classes[39].selectors[1] = actSelectors[1];
  names.classes[39].selectors[4] = 301;
  names.classes[39].selectors[5] = 5;
  names.classes[39].selectors[27] = 302;
  names.classes[39].selectors[30] = 303;
  names.exportsOf = [](uint16_t script) -> std::optional<std::vector<uint16_t>> {
    if (script == 0) return std::vector<uint16_t>{0x0ED6, 0x0030};
    return std::nullopt;
  };
  const std::pair<const char*, const char*> scripts[] = {
      {"script.978", R"((script# 978)
(public proc_978_000C 0)
(procedure (proc_978_000C param1 param2 &tmp temp0 temp1)
    (-= argc 2)
    (for ((= temp0 0)) (<= temp0 argc) ((++ temp0))
        (= temp1 [param2 temp0])
        (if param1 (Load param1 temp1) else (DisposeScript temp1))))
)"},
      {"script.142", R"((script# 142)
(public rm142 0)
(instance rm142 of Rm
    (properties picture 142)
    (method (init)
        (super init:)
        (self setScript: RoomScript)
        (switch global_00B8 (else (global_00A8 posn: 150 130 loop: 1)))
        (proc_000_0030)
        (global_00A8 init:)))
(instance RoomScript of Script
    (method (changeState param1)
        (switch (= state param1)
            (0 (= cycles 10))
            (1 (douglas init: setCycle: End RoomScript cycleSpeed: 2))
            (2 (douglas view: 315 loop: 1))))
    (method (handleEvent param1)
        (super handleEvent: param1)
        (if (Said)))
    (method (doit)
        (super doit:)
        (if (& (global_00A8 onControl:) 128) (global_00AA newRoom: 41))
        (if (& (global_00A8 onControl:) 256) (global_00AA newRoom: 40))))
(instance douglas of Act
    (properties y 150 x 280 yStep 2 view 41 illegalBits 32768 xStep 3))
)"},
  };
  for (const auto& [file, text] : scripts) {
    const auto original = platform::ReadRegularFile((game / file).string());
    ASSERT_TRUE(original) << file;
    const auto result = compile::CompileSource(file, text, names, {}, {});
    ASSERT_TRUE(result.Ok()) << file << ": " << result.errors[0];
    EXPECT_EQ(result.files[0].bytes, original->bytes) << file;
  }
}

}  // namespace
}  // namespace vl::test
