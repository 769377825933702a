// Runs that decide the generation from the game's files: the same listings as the game's
// own generation gives, and the games that no generation fits.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/format.hpp"
#include "heap_meter.hpp"
#include "support/game_dir.hpp"
#include "testkit/package_writer.hpp"

namespace vl::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One detecting run state over games of every generation in turn: each run decides afresh
// and lists its game byte for byte as the explicit generation does.
TEST(DetectingRun, ListsEachGenerationAsItsOwnChoiceDoes) {
  TRunState detecting;
  detecting.DetectsGeneration = true;
  for (const TSciVersion version : {svEarlySci0, svSci1, svSci0}) {
    GameDir game, chosen, detected;
    PutFiles(game, GenerationGame(SettingsOf(version)));
    const RunResult explicitRun = test::Run(game.Path(), chosen.Path(), version);
    ASSERT_EQ(explicitRun.outcome, roCompleted) << VersionCaption(version);
    const RunResult r = test::Run(detecting, game.Path(), detected.Path());
    EXPECT_EQ(r.outcome, roCompleted) << VersionCaption(version);
    EXPECT_EQ(r.messages, explicitRun.messages) << VersionCaption(version);
    ASSERT_EQ(r.detections.size(), 1u);
    EXPECT_EQ(r.detections[0].rfind(std::string("detected ") + VersionCaption(version) + " (", 0), 0u)
        << r.detections[0];
    EXPECT_EQ(detecting.Version(), version);
    EXPECT_TRUE(detected.Files() == chosen.Files()) << VersionCaption(version);
    // The listings do depend on the generation, so the comparison above means something.
    GameDir other;
    test::Run(game.Path(), other.Path(), version == svSci0 ? svEarlySci0 : svSci0);
    EXPECT_FALSE(other.Files() == chosen.Files()) << VersionCaption(version);
  }
}

// No VOCAB.000 and a counted VOCAB.999: "0.000.343+" stops at the missing word list and
// "1.000.000+" reads the table as zero-ended names; detection reads it right.
TEST(DetectingRun, Sci1EraGameGetsRealKernelNames) {
  GameDir game;
  PutFiles(game, GenerationGame({/*ReadsWordList=*/false, /*KernelTableCounted=*/true,
                                 /*EarlyScripts=*/false}));
  GameDir out;
  const RunResult r = test::RunDetecting(game.Path(), out.Path());
  EXPECT_EQ(r.outcome, roCompleted);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.detections, std::vector<std::string>{"detected no single generation (VOCAB.000 absent; "
                                                   "VOCAB.999 counted table; blocks at offset 0)"});
  EXPECT_FALSE(out.Exists("vocab000.txt"));
  EXPECT_EQ(out.Read("vocab999.txt"),
            "Vocab.999 Listing\r\n=================\r\n\r\nTotal Kernels: 3\r\n\r\n"
            "0    : Load\r\n1    : UnLoad\r\n2    : DrawPic\r\n");
  const std::string hero = out.Read("001.sca");
  EXPECT_TRUE(Contains(hero, "\t\t    callk Load 2\n")) << hero;
  EXPECT_TRUE(Contains(hero, "\t\t    callk UnLoad 0\n")) << hero;
  EXPECT_TRUE(Contains(out.Read("000.sca"), "\t\t    callk DrawPic 0\n"));
  for (const char* listing : {"000.sca", "001.sca", "002.sca"}) EXPECT_TRUE(out.Exists(listing)) << listing;

  GameDir sci0, sci1;
  EXPECT_EQ(test::Run(game.Path(), sci0.Path(), svSci0).outcome, roFilesMissing);
  ASSERT_EQ(test::Run(game.Path(), sci1.Path(), svSci1).outcome, roCompleted);
  EXPECT_FALSE(Contains(sci1.Read("vocab999.txt"), ": Load\r\n"));
}

// A game as shipped: the package's map layout reaches detection through the run's own
// source. Early scripts in a package of the later layout are not taken as early.
TEST(DetectingRun, PackedGameWeighsItsMapLayout) {
  for (const testkit::MapLayout layout : {testkit::MapLayout::Sci0, testkit::MapLayout::Sci1}) {
    const bool later = layout == testkit::MapLayout::Sci1;
    SCOPED_TRACE(later ? "later map" : "earlier map");
    testkit::PackageSpec spec;
    spec.layout = layout;
    for (const auto& [name, bytes] : GenerationGame(SettingsOf(svEarlySci0)))
      spec.resources.push_back(testkit::ResourceOfFile(name, bytes, testkit::Method::Stored));
    GameDir game, out;
    testkit::WritePackage(game.Path(), testkit::BuildPackage(spec));
    const RunResult r = test::RunDetecting(game.Path(), out.Path());
    ASSERT_EQ(r.detections.size(), 1u);
    EXPECT_EQ(r.detections[0].find("scripts and resource map disagree") != std::string::npos, later) << r.detections[0];
    EXPECT_EQ(r.detections[0].rfind("detected <= 0.000.343 (", 0) == 0, !later) << r.detections[0];
  }
}

// A later parser game keeps its words in VOCAB.900: detection reads them, lists them in
// vocab900.txt and names the groups of said specs with them. Each explicit generation keeps
// its own word list: VOCAB.000 (missing here) or none.
TEST(DetectingRun, LaterParserGameGetsItsWords) {
  GameDir game, out;
  PutFiles(game, GenerationGame({.WordListInVocab900 = true}));
  const RunResult r = test::RunDetecting(game.Path(), out.Path());
  EXPECT_EQ(r.outcome, roCompleted);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.detections, std::vector<std::string>{"detected no single generation (word list VOCAB.900; "
                                                   "VOCAB.999 counted table; blocks at offset 0)"});
  EXPECT_EQ(out.Read("vocab900.txt"),
            "Vocab.900 Listing\r\n=================\r\n\r\nTotal Words: 2\r\n\r\n$25  : look\r\n$456 : tree\r\n");
  EXPECT_FALSE(out.Exists("vocab000.txt"));
  const std::string room = out.Read("002.sca");
  EXPECT_TRUE(Contains(room, " \"look\"/\"tree\"; 37/1110\n")) << room;

  GameDir sci0, sci1;
  const RunResult explicitSci0 = test::Run(game.Path(), sci0.Path(), svSci0);
  EXPECT_EQ(explicitSci0.outcome, roFilesMissing);
  EXPECT_EQ(explicitSci0.messages.front(), "** Error: Unable to open file 'VOCAB.000' for reading!");
  ASSERT_EQ(test::Run(game.Path(), sci1.Path(), svSci1).outcome, roCompleted);
  EXPECT_FALSE(sci1.Exists("vocab900.txt"));
  EXPECT_TRUE(Contains(sci1.Read("002.sca"), " \"vocgroup[37]\"/\"vocgroup[1110]\"; 37/1110\n"));
}

// An earlier game's VOCAB.900 is not its word list, even when it reads as one: here it gives
// the two words each other's group.
TEST(DetectingRun, EarlierGameReadsOnlyVocab000) {
  GameDir game, detected, chosen;
  PutFiles(game, GenerationGame(SettingsOf(svSci0)));
  game.Put("VOCAB.900", testkit::WordList900File({{"look", 0x456}, {"tree", 0x025}}));
  const RunResult r = test::RunDetecting(game.Path(), detected.Path());
  EXPECT_EQ(r.outcome, roCompleted);
  EXPECT_EQ(r.detections[0].rfind("detected 0.000.343+ (VOCAB.000 present;", 0), 0u) << r.detections[0];
  ASSERT_EQ(test::Run(game.Path(), chosen.Path(), svSci0).outcome, roCompleted);
  EXPECT_TRUE(detected.Files() == chosen.Files());
  EXPECT_FALSE(detected.Exists("vocab900.txt"));
  EXPECT_TRUE(Contains(detected.Read("002.sca"), " \"look\"/\"tree\"; 37/1110\n"));
}

// A VOCAB.900 that cannot be read leaves the scripts without words, never without listings:
// detection passes it over and says why; a run told to read it warns and goes on. Both judge
// the same bytes, as far as a resource reaches: a list that holds together only past 65,537
// bytes is no word list to either, and a sparse file of 4 GB costs detection no more than
// that.
TEST(DetectingRun, UnreadableVocab900LeavesOnlyTheWords) {
  Bytes cut = testkit::WordList900File({{"look", 0x025}, {"tree", 0x456}});
  cut.pop_back();
  // Records of 65 bytes each (a kept count of 0, 60 characters, the zero, the id) from
  // position 0x200 on, past 70,000 bytes: the first 65,537 bytes end inside a record.
  std::vector<testkit::WordRecord> records;
  for (unsigned n = 0; n < 1070; ++n)
    records.push_back({0, "w" + Format("%059u", n), 0, 0x01, static_cast<uint8_t>(n)});
  const Bytes longList = testkit::WordList900File(records);
  const size_t lastRecord = 0x200 + (kResourceFileLimit - 0x200) / 65 * 65;
  const struct {
    const char* what;
    Bytes file;
    bool sparse;  // the file is made 4 GB long, holes after its bytes
    std::string problem;
  } rows[] = {
      {"cut by a byte", cut, false, "the record at offset 0x207 runs past the end of the file"},
      {"whole only past 65,537 bytes", longList, false,
       Format("the record at offset 0x%llX runs past the end of the file", static_cast<unsigned long long>(lastRecord - 2))},
      // The holes read as records of four zero bytes, up to the last byte read.
      {"4 GB, sparse after a list's bytes", testkit::WordList900File({{"look", 0x025}}), true,
       "the record at offset 0xFFFE runs past the end of the file"},
  };
  ASSERT_GT(longList.size(), 70000u);
  ASSERT_EQ(longList.size() % 65, 0x200u % 65);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    GameDir game;
    PutFiles(game, GenerationGame({false, true, false}));
    game.Put("VOCAB.900", row.file);
    if (row.sparse) std::filesystem::resize_file(game.PathOf("VOCAB.900"), uintmax_t{4} << 30);
    const bool longer = row.sparse || row.file.size() > kResourceFileLimit;

    GameDir detected;
    ResetHeapPeak();
    const size_t before = HeapInUse();
    const RunResult r = test::RunDetecting(game.Path(), detected.Path());
    if (row.sparse) {
      EXPECT_LE(HeapPeak() - before, size_t{8} << 20);
    }
    EXPECT_EQ(r.outcome, roCompleted);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(r.detections, std::vector<std::string>{"detected no single generation (VOCAB.000 absent, VOCAB.900 "
                                                     "not a word list: " + row.problem +
                                                     "; VOCAB.999 counted table; blocks at offset 0)"});

    GameDir told;
    TRunState state;
    state.Generation = {.WordListInVocab900 = true};
    const RunResult t = test::Run(state, game.Path(), told.Path());
    EXPECT_EQ(t.outcome, roCompleted);
    std::vector<std::string> expected;
    if (longer)
      expected.push_back("** Warning: File 'VOCAB.900' is longer than 65537 bytes; only its first 65537 are read!");
    expected.push_back("** Warning: Unable to read the word list in 'VOCAB.900': " + row.problem + "!");
    EXPECT_EQ(t.messages, expected);
    for (const GameDir* out : {&detected, &told}) {
      EXPECT_FALSE(out->Exists("vocab900.txt"));
      EXPECT_TRUE(out->Exists("vocab999.txt"));
      EXPECT_TRUE(Contains(out->Read("002.sca"), " \"vocgroup[37]\"/\"vocgroup[1110]\"; 37/1110\n"));
    }
  }
}

// Without evidence each setting keeps the choice of "0.000.343+", and the run goes on.
TEST(DetectingRun, FallbacksRunAsTheDefaultGeneration) {
  GameDir game, out;
  VocabSet{}.WriteTo(game);
  const RunResult r = test::RunDetecting(game.Path(), out.Path());
  EXPECT_EQ(r.outcome, roCompleted);
  EXPECT_EQ(r.detections, std::vector<std::string>{"detected 0.000.343+ (VOCAB.000 present; VOCAB.999 "
                                                   "counted table; blocks at offset 0, fallback: no scripts)"});
  EXPECT_TRUE(out.Exists("vocab999.txt"));

  // A missing folder is reported before anything is decided.
  const RunResult missing = test::RunDetecting(game.PathOf("nowhere"), out.Path());
  EXPECT_EQ(missing.outcome, roDirectoryMissing);
  EXPECT_TRUE(missing.detections.empty());
}

}  // namespace
}  // namespace vl::test
