// Deciding the generation's three settings from a game's files: each kind of game, the
// fallbacks, and the exact edges of a counted VOCAB.999 and of a well-formed block chain.
#include <gtest/gtest.h>

#include <functional>

#include "detect/detect.hpp"
#include "support/game_dir.hpp"
#include "testkit/split_builder.hpp"

namespace vl::test {
namespace {

using testkit::ScriptBuilder;

// Loads a list of named files into memory, so each test decides exactly which files detection can
// find. Detected() and the tests that pass resource map evidence both build their source here.
TMemorySource SourceOf(const GameFiles& files) {
  TMemorySource source;
  for (const auto& [name, bytes] : files) source.Put(name, bytes);
  return source;
}

// Runs detection and renders the outcome as one line. Comparing that string checks every setting
// together with the reason given for it, so a right setting reached for a wrong reason still
// fails.
std::string Detected(const GameFiles& files, const TSourceEvidence& evidence = {}) {
  return DescribeDetection(DetectGeneration(SourceOf(files), evidence));
}

// Goes through the settings of a named version. Combinations that belong to no single generation
// are built by calling GenerationGame with settings directly.
GameFiles Game(TSciVersion version) { return GenerationGame(SettingsOf(version)); }

// Takes the list by value, so the caller's files stay intact. The predicate sees only the name,
// never the bytes.
GameFiles Without(GameFiles files, const std::function<bool(const std::string&)>& drop) {
  std::erase_if(files, [&](const auto& file) { return drop(file.first); });
  return files;
}
// rfind with position 0 can match only at the start, which makes this a prefix test. "heap.001"
// therefore fails it and survives when scripts are dropped.
bool IsScript(const std::string& name) { return name.rfind("script.", 0) == 0; }

// `early` makes the builder put the extra leading word before the blocks, so they begin at offset
// 2 instead of 0. No end word is added here: the callback must call End() itself, which lets tests
// build chains that simply stop at the data's end.
Bytes ScriptOf(const std::function<void(ScriptBuilder&)>& build, bool early = false) {
  ScriptBuilder s(early);
  build(s);
  return s.File();
}

TEST(Detection, EachKindOfGame) {
  GameFiles disagreeing = Game(svEarlySci0);
  disagreeing.emplace_back("script.003", ScriptOf([](ScriptBuilder& s) {
                             s.Block(testkit::kTextflag, {});
                             s.End();
                           }));
  GameFiles leadingWord = Game(svEarlySci0);  // the unread word need not be 0
  for (auto& [name, bytes] : leadingWord)
    if (IsScript(name)) bytes[2] = 5;
  GameFiles damagedScript = Game(svEarlySci0);  // a script too short to judge
  damagedScript.emplace_back("script.004", Bytes{0x82});
  // Beside the game's scripts, an early one padded after its end word to `length` bytes:
  // the disassembler reads 65,537 bytes at most, and a longer file decides nothing.
  const auto withLongEarlyScript = [](size_t length) {
    GameFiles files = Game(svSci0);
    Bytes early = ScriptOf([](ScriptBuilder& s) {
      s.Block(testkit::kTextflag, {});
      s.End();
    }, true);
    early.resize(length, 0);
    files.emplace_back("script.003", early);
    return files;
  };
  // Later parser games keep their words in VOCAB.900; earlier ones have VOCAB.000, and
  // whatever their VOCAB.900 holds (here even words) is not their word list.
  const TGenerationSettings parserGame = {.WordListInVocab900 = true};
  const TGenerationSettings noWords = {false, true, false};
  const Bytes otherWords = testkit::WordList900File({{"open", 0x30}});
  Bytes cutInto = testkit::WordList900File(testkit::WordRecords({{"open", 0x30}}), {{'o', 0x1FC}});
  cutInto.pop_back();
  Bytes tableOnly = testkit::VocabHeader();
  tableOnly.resize(2 + 2 * 255, 0);
  const auto with = [](GameFiles files, const char* name, const Bytes& bytes) {
    files.emplace_back(name, bytes);
    return files;
  };
  const GameFiles blockless = {{"VOCAB.000", testkit::WordListFile({{"a", 1}})},
                               {"script.001", ScriptOf([](ScriptBuilder& s) { s.End(); })},
                               {"script.002", ScriptOf([](ScriptBuilder& s) { s.End(); }, true)}};

  const struct {
    const char* name;
    GameFiles files;
    std::string line;
  } cases[] = {
      {"0.000.343+", Game(svSci0),
       "detected 0.000.343+ (VOCAB.000 present; VOCAB.999 counted table; blocks at offset 0)"},
      {"<= 0.000.343", Game(svEarlySci0),
       "detected <= 0.000.343 (VOCAB.000 present; VOCAB.999 counted table; blocks at offset 2)"},
      {"1.000.000+", Game(svSci1),
       "detected 1.000.000+ (VOCAB.000 absent; VOCAB.999 zero-ended list; blocks at offset 0)"},
      {"SCI1 era", GenerationGame({false, true, false}),
       "detected no single generation (VOCAB.000 absent; VOCAB.999 counted table; blocks at offset 0)"},
      {"word list and zero-ended names", GenerationGame({true, false, true}),
       "detected no single generation (VOCAB.000 present; VOCAB.999 zero-ended list; blocks at offset 2)"},
      {"early, other leading word", leadingWord,
       "detected <= 0.000.343 (VOCAB.000 present; VOCAB.999 counted table; blocks at offset 2)"},
      {"early, one damaged script", damagedScript,
       "detected <= 0.000.343 (VOCAB.000 present; VOCAB.999 counted table; blocks at offset 2)"},
      {"early script longer than 65,537 bytes", withLongEarlyScript(kScriptFileLimit + 1),
       "detected 0.000.343+ (VOCAB.000 present; VOCAB.999 counted table; blocks at offset 0)"},
      {"later parser game", GenerationGame(parserGame),
       "detected no single generation (word list VOCAB.900; VOCAB.999 counted table; blocks at offset 0)"},
      {"later parser game, zero-ended names", GenerationGame({.KernelTableCounted = false, .WordListInVocab900 = true}),
       "detected no single generation (word list VOCAB.900; VOCAB.999 zero-ended list; blocks at offset 0)"},
      {"VOCAB.000 and VOCAB.900", with(Game(svSci0), "VOCAB.900", otherWords),
       "detected 0.000.343+ (VOCAB.000 present; VOCAB.999 counted table; blocks at offset 0)"},
      {"VOCAB.900 that is no word list",
       with(GenerationGame(noWords), "VOCAB.900", testkit::WordList900File(testkit::WordRecords({{"open", 0x30}}), {{'a', 2}})),
       "detected no single generation (VOCAB.000 absent, VOCAB.900 not a word list: its offset table entry 0x61 "
       "points at no record; VOCAB.999 counted table; blocks at offset 0)"},
      // The table is judged before the records: an entry into the table itself is named
      // as such, though the last record is cut short too.
      {"VOCAB.900 whose table entry points into the table", with(GenerationGame(noWords), "VOCAB.900", cutInto),
       "detected no single generation (VOCAB.000 absent, VOCAB.900 not a word list: its offset table entry 0x6F "
       "points at no record; VOCAB.999 counted table; blocks at offset 0)"},
      {"VOCAB.900 without words", with(GenerationGame(noWords), "VOCAB.900", tableOnly),
       "detected no single generation (VOCAB.000 absent, VOCAB.900 holds no words; VOCAB.999 counted table; "
       "blocks at offset 0)"},
      {"VOCAB.900 without the header", with(Game(svSci1), "VOCAB.900", Bytes(otherWords.begin() + 1, otherWords.end())),
       "detected 1.000.000+ (VOCAB.000 absent, VOCAB.900 is not a Vocab file; VOCAB.999 zero-ended list; "
       "blocks at offset 0)"},
      // Fallbacks: the choice of "0.000.343+", and why.
      {"empty folder", {},
       "detected no single generation (VOCAB.000 absent; VOCAB.999 counted table, fallback: no "
       "VOCAB.999; blocks at offset 0, fallback: no scripts)"},
      {"vocabulary only", Without(Game(svSci1), IsScript),
       "detected 1.000.000+ (VOCAB.000 absent; VOCAB.999 zero-ended list; blocks at offset 0, "
       "fallback: no scripts)"},
      {"scripts disagree", disagreeing,
       "detected 0.000.343+ (VOCAB.000 present; VOCAB.999 counted table; blocks at offset 0, "
       "fallback: scripts disagree)"},
      {"early script of exactly 65,537 bytes", withLongEarlyScript(kScriptFileLimit),
       "detected 0.000.343+ (VOCAB.000 present; VOCAB.999 counted table; blocks at offset 0, "
       "fallback: scripts disagree)"},
      {"scripts without blocks", blockless,
       "detected 0.000.343+ (VOCAB.000 present; VOCAB.999 counted table, fallback: no VOCAB.999; "
       "blocks at offset 0, fallback: no script decides)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Detected(c.files), c.line) << c.name;
}

// Counted when the count word and every record fit, to the file's last byte.
TEST(Detection, KernelTableLayoutAtItsEdges) {
  // Works on its own copy, so each counted file can be tested both whole and one byte short.
  const auto less = [](Bytes bytes) {
    bytes.pop_back();
    return bytes;
  };
  const Bytes counted = testkit::KernelFile({"Load", "UnLoad"});
  const Bytes emptyName = testkit::KernelFile({""});  // ends with the record's length word
  // A row with an empty `fallback` is a real decision for either layout. A row with a reason
  // always expects `counted` to be true, because the counted table is the default when the file
  // settles nothing.
  const struct {
    const char* name;
    Bytes file;
    bool counted;
    std::string fallback;
  } cases[] = {
      {"counted", counted, true, ""},
      {"last name one byte short", less(counted), false, ""},
      {"empty last name", emptyName, true, ""},
      {"length word one byte short", less(emptyName), false, ""},
      {"zero-ended names", testkit::KernelFileSci1({"Load", "UnLoad"}), false, ""},
      {"one empty zero-ended name", {0x86, 0x00, 0x00}, false, ""},
      {"count of 0", {0x86, 0x00, 0x00, 0x00}, true, "VOCAB.999 count is 0"},
      {"header only", {0x86, 0x00}, true, "VOCAB.999 fits neither layout"},
      {"no zero byte, no table", {0x86, 0x00, 'a', 'b', 'c'}, true, "VOCAB.999 fits neither layout"},
      {"not a Vocab file", {0x86, 0x01, 0x01, 0x00}, true, "VOCAB.999 is not a Vocab file"},
      {"too short for a header", {0x86}, true, "VOCAB.999 is not a Vocab file"},
  };
  for (const auto& c : cases) {
    TMemorySource source;
    source.Put("VOCAB.999", c.file);
    // VOCAB.999 is the only file here, so just the kernel table's setting and reason are checked.
    const TDetection d = DetectGeneration(source);
    EXPECT_EQ(d.settings.KernelTableCounted, c.counted) << c.name;
    EXPECT_EQ(d.kernelTableFallback, c.fallback) << c.name;
  }
}

// A chain is well formed when its blocks, of known types and sizes that fit, reach an end
// word or the data's last byte; a chain of no block at all tells nothing.
TEST(Detection, BlockChainsAtTheirEdges) {
  using testkit::kTextflag;
  // A block's size includes its four-byte header. Size 5 with an empty body needs one more byte:
  // with Raw({0}) it ends exactly at the data's end, without it it reaches one past. Size 3 is
  // smaller than the header itself.
  const struct {
    const char* name;
    bool early;  // the leading word of early scripts
    std::function<void(ScriptBuilder&)> build;
    // Kept apart from `early`, which only shapes the input. In the last row the script is written
    // in the early form but has no block, so the result is the default, false, with a reason.
    bool earlyScripts;
    std::string fallback;
  } cases[] = {
      {"block and end word", false, [](ScriptBuilder& s) { s.Block(kTextflag, {}); s.End(); }, false, ""},
      {"last block ends the data", false, [](ScriptBuilder& s) { s.Block(kTextflag, {}); }, false, ""},
      {"size reaches the last byte", false,
       [](ScriptBuilder& s) { s.BlockWithSize(kTextflag, 5, {}); s.Raw({0}); }, false, ""},
      {"size one past the data", false, [](ScriptBuilder& s) { s.BlockWithSize(kTextflag, 5, {}); },
       false, "no script decides"},
      {"size below the header", false, [](ScriptBuilder& s) { s.BlockWithSize(kTextflag, 3, {0}); s.End(); },
       false, "no script decides"},
      {"last known type", false, [](ScriptBuilder& s) { s.Block(testkit::kLocal, {}); s.End(); }, false, ""},
      {"unknown type", false, [](ScriptBuilder& s) { s.Block(11, {}); s.End(); }, false, "no script decides"},
      {"end word alone", false, [](ScriptBuilder& s) { s.End(); }, false, "no script decides"},
      {"early, block and end word", true, [](ScriptBuilder& s) { s.Block(kTextflag, {}); s.End(); }, true, ""},
      {"early, last block ends the data", true, [](ScriptBuilder& s) { s.Block(kTextflag, {}); }, true, ""},
      {"early, end word alone", true, [](ScriptBuilder& s) { s.End(); }, false, "no script decides"},
  };
  for (const auto& c : cases) {
    TMemorySource source;
    // A single script means no other can outvote it or disagree, so the result reflects this one
    // chain.
    source.Put("script.007", ScriptOf(c.build, c.early));
    const TDetection d = DetectGeneration(source);
    EXPECT_EQ(d.settings.EarlyScripts, c.earlyScripts) << c.name;
    EXPECT_EQ(d.scriptsFallback, c.fallback) << c.name;
  }
}

// A resource map of the later layout rules out early scripts.
TEST(Detection, ResourceMapLayoutIsEvidenceAboutScripts) {
  // Holds only an end word, so the script itself decides nothing and the outcome rests on the map.
  const GameFiles blockless = {{"script.001", ScriptOf([](ScriptBuilder& s) { s.End(); })}};
  // A later map settles undecided scripts without a fallback, but an earlier map does not, so "no
  // script decides" remains. When early scripts meet a later map, the result is not early and the
  // conflict is named.
  const struct {
    const char* name;
    GameFiles files;
    TMapLayout map;
    bool earlyScripts;
    std::string fallback;
  } cases[] = {
      {"early scripts, earlier map", Game(svEarlySci0), mlSci0, true, ""},
      {"early scripts, later map", Game(svEarlySci0), mlSci1, false, "scripts and resource map disagree"},
      {"scripts at offset 0, later map", Game(svSci1), mlSci1, false, ""},
      {"undecided scripts, later map", blockless, mlSci1, false, ""},
      {"undecided scripts, earlier map", blockless, mlSci0, false, "no script decides"},
  };
  for (const auto& c : cases) {
    const TDetection d = DetectGeneration(SourceOf(c.files), {c.map});
    EXPECT_EQ(d.settings.EarlyScripts, c.earlyScripts) << c.name;
    EXPECT_EQ(d.scriptsFallback, c.fallback) << c.name;
  }
}

// Heap resources, or a resource map of the SCI1.1 layout, make the scripts split ones; no
// other evidence does.
TEST(Detection, HeapsOrAnSci11MapMeanSplitScripts) {
  testkit::SplitScriptBuilder pair;
  // Only the heap is taken from the built pair.
  pair.Local(1);
  const testkit::SplitFiles split = pair.Build();
  GameFiles withHeap = Game(svSci1);
  // The game's own scripts stay as they were, with blocks at offset 0, so the heap's presence
  // alone must turn the result to split.
  withHeap.emplace_back("heap.001", split.heap);
  const GameFiles heapAlone = Without(withHeap, IsScript);
  const struct {
    const char* name;
    GameFiles files;
    TMapLayout map;
    bool split;
  } cases[] = {
      {"scripts at offset 0, no heap", Game(svSci1), mlUnknown, false},
      {"scripts at offset 0, SCI1 map", Game(svSci1), mlSci1, false},
      {"a heap beside a script", withHeap, mlUnknown, true},
      {"a heap and no script", heapAlone, mlUnknown, true},
      {"early scripts, SCI1.1 map, no heap", Game(svEarlySci0), mlSci11, true},
  };
  for (const auto& c : cases) {
    const TDetection d = DetectGeneration(SourceOf(c.files), {c.map});
    EXPECT_EQ(d.settings.SplitScripts, c.split) << c.name;
    // The remaining checks hold only for split scripts.
    if (!c.split) continue;
    // Matters most in the last row, where the scripts themselves look early and the map must
    // override them.
    EXPECT_FALSE(d.settings.EarlyScripts) << c.name;
    // Also holds for the heap without any script, which would otherwise give the reason "no
    // scripts".
    EXPECT_EQ(d.scriptsFallback, "") << c.name;
    EXPECT_NE(DescribeDetection(d).find("; script and heap resources)"), std::string::npos) << c.name;
  }
}

// A source that finds VOCAB.000 damaged serves nothing for it, but the file is there: the
// word list is read, so that its reader reports the damage.
TEST(Detection, DamagedWordListCountsAsPresent) {
  struct DamagedWordList : TMemorySource {
    std::optional<TInputFile> Read(std::string_view name, uint64_t maxBytes,
                                   const TSourceReport& report) const override {
      if (name == "VOCAB.000") {
        // Nothing is ever Put into this source, so this report is the only sign that VOCAB.000
        // exists.
        report("** Warning: VOCAB.000 is damaged");
        return std::nullopt;
      }
      return TMemorySource::Read(name, maxBytes, report);
    }
  } source;
  EXPECT_TRUE(DetectGeneration(source).settings.ReadsWordList);
  // The same empty source without the override, showing that the damage, not a default, makes the
  // setting true above.
  EXPECT_FALSE(DetectGeneration(TMemorySource{}).settings.ReadsWordList);
}

// A damaged VOCAB.900 cannot be told from parser rules: no word list, and the line says why.
TEST(Detection, DamagedVocab900IsNoWordList) {
  struct DamagedVocab900 : TMemorySource {
    std::optional<TInputFile> Read(std::string_view name, uint64_t maxBytes,
                                   const TSourceReport& report) const override {
      // VOCAB.000 is absent here too, so the word list question falls to VOCAB.900.
      if (name == "VOCAB.900") {
        report("** Warning: VOCAB.900 is damaged");
        return std::nullopt;
      }
      return TMemorySource::Read(name, maxBytes, report);
    }
  } source;
  const TDetection d = DetectGeneration(source);
  // The opposite of a damaged VOCAB.000, which does count as a word list.
  EXPECT_FALSE(d.settings.ReadsWordList);
  EXPECT_EQ(d.wordListNote, "VOCAB.900 damaged");
}

}  // namespace
}  // namespace vl::test
