// The split-script twin of the sample game (samples/game-sci11, packed as shipped): its files
// must match the generator, and its listings tests/golden/expected-sci11 byte for byte.
// VESPERLINE_UPDATE_GOLDEN=1 rewrites the expected files from the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/game_dir.hpp"
#include "tools/sample_game_sci11.hpp"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

fs::path SourceDir() {
  const char* dir = std::getenv("VESPERLINE_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::path();
}

TEST(SplitSampleGame, CommittedFilesMatchTheGenerator) {
  const fs::path source = SourceDir();
  ASSERT_FALSE(source.empty()) << "VESPERLINE_SOURCE_DIR is not set";
  GameDir fresh;
  sample::WriteSplitSampleGame(fresh.Path());
  EXPECT_TRUE(fresh.Files() == FolderFiles(source / "samples" / "game-sci11"))
      << "run make_sample --sci11 to regenerate samples/game-sci11";
}

// As shipped and left to decide: "1.001.000+", one listing per script (and one for the heap
// without a script), no message at all, with one thread or two.
TEST(SplitSampleGame, DetectedRunGivesTheGoldenFiles) {
  const fs::path source = SourceDir();
  ASSERT_FALSE(source.empty()) << "VESPERLINE_SOURCE_DIR is not set";
  const fs::path expectedDir = source / "tests" / "golden" / "expected-sci11";
  for (const unsigned jobs : {1u, 2u}) {
    GameDir output;
    TRunState state;
    state.DetectsGeneration = true;
    state.Jobs = jobs;
    const RunResult result = test::Run(state, (source / "samples" / "game-sci11").string(), output.Path());
    EXPECT_EQ(result.outcome, roCompleted);
    EXPECT_TRUE(result.messages.empty()) << result.messages.front();
    EXPECT_EQ(result.detections, std::vector<std::string>{"detected 1.001.000+ (VOCAB.000 absent; VOCAB.999 "
                                                          "counted table; script and heap resources)"});
    if (!CheckAgainstGolden(output.Files(), expectedDir, 8, std::to_string(jobs) + " jobs")) return;
  }
}

// The same twin extracted and chosen explicitly lists the same.
TEST(SplitSampleGame, ExtractedAndChosenListsAsPacked) {
  const fs::path source = SourceDir();
  ASSERT_FALSE(source.empty()) << "VESPERLINE_SOURCE_DIR is not set";
  GameDir game, output;
  for (const auto& [name, bytes] : sample::SplitSampleFiles()) game.Put(name, bytes);
  const RunResult result = test::Run(game.Path(), output.Path(), svSci11);
  EXPECT_EQ(result.outcome, roCompleted);
  EXPECT_TRUE(result.messages.empty());
  EXPECT_TRUE(output.Files() == FolderFiles(source / "tests" / "golden" / "expected-sci11"));
}

// A listing that cannot be written (a folder stands at its name) is reported and counted as
// lost, and its script is still walked: script 0 marks the same globals, so every other
// listing is the golden one.
TEST(SplitSampleGame, ALostListingLeavesEveryOtherAsItIs) {
  const fs::path source = SourceDir();
  ASSERT_FALSE(source.empty()) << "VESPERLINE_SOURCE_DIR is not set";
  GameDir game, output;
  for (const auto& [name, bytes] : sample::SplitSampleFiles()) game.Put(name, bytes);
  // Script 1 alone uses globals 6 to 8.
  const std::string lost = (fs::path(output.Path()) / "001.sca").string();
  ASSERT_TRUE(fs::create_directory(lost));
  for (const unsigned jobs : {1u, 2u}) {
    TRunState state;
    state.SetVersion(svSci11);
    state.Jobs = jobs;
    const RunResult result = test::Run(state, game.Path(), output.Path());
    EXPECT_EQ(result.outcome, roCompleted);
    EXPECT_EQ(result.messages, std::vector<std::string>{"** Error: Unable To Open Output File: " + lost + ".sc!"});
    EXPECT_EQ(state.ListingFailures(), 1u);
    auto expected = FolderFiles(source / "tests" / "golden" / "expected-sci11");
    expected.erase("001.sca");
    EXPECT_TRUE(output.Files() == expected) << jobs << " jobs";
  }
}

}  // namespace
}  // namespace vl::test
