// The SCI2 twin of the sample game (samples/game-sci2: RESMAP.000 and RESSCI.000, LZS, the
// patches 999.voc and 3.scr): its files must match the generator, and its listings
// tests/golden/expected-sci2 byte for byte, whether the generation comes from the map, from
// the code's bytes or is chosen. VESPERLINE_UPDATE_GOLDEN=1 rewrites the expected files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/game_dir.hpp"
#include "testkit/package_writer.hpp"
#include "tools/sample_game_sci2.hpp"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

fs::path SourceDir() {
  const char* dir = std::getenv("VESPERLINE_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::path();
}

const char* const kDetectedFromMap =
    "detected 2.000.000+ (VOCAB.000 absent; VOCAB.999 counted table; script and heap resources, two-byte frames: "
    "resource map)";

TEST(Sci2SampleGame, CommittedFilesMatchTheGenerator) {
  const fs::path source = SourceDir();
  ASSERT_FALSE(source.empty()) << "VESPERLINE_SOURCE_DIR is not set";
  GameDir fresh;
  sample::WriteSci2SampleGame(fresh.Path());
  EXPECT_TRUE(fresh.Files() == FolderFiles(source / "samples" / "game-sci2"))
      << "run make_sample --sci2 to regenerate samples/game-sci2";
}

// As shipped and left to decide: "2.000.000+" from the map, one listing per script (and
// one for the heap without a script), no message at all, with one thread or two.
TEST(Sci2SampleGame, DetectedRunGivesTheGoldenFiles) {
  const fs::path source = SourceDir();
  ASSERT_FALSE(source.empty()) << "VESPERLINE_SOURCE_DIR is not set";
  const fs::path expectedDir = source / "tests" / "golden" / "expected-sci2";
  for (const unsigned jobs : {1u, 2u}) {
    GameDir output;
    TRunState state;
    state.DetectsGeneration = true;
    state.Jobs = jobs;
    const RunResult result = test::Run(state, (source / "samples" / "game-sci2").string(), output.Path());
    EXPECT_EQ(result.outcome, roCompleted);
    EXPECT_TRUE(result.messages.empty()) << result.messages.front();
    EXPECT_EQ(result.detections, std::vector<std::string>{kDetectedFromMap});
    if (!CheckAgainstGolden(output.Files(), expectedDir, 8, std::to_string(jobs) + " jobs")) return;
  }
}

// Extracted (no map to say so), the twin is told from the SCI1.1 twin by its code's bytes,
// and lists the same; chosen with -g sci2, the same again. The SCI1.1 twin extracted stays
// "1.001.000+".
TEST(Sci2SampleGame, ExtractedTwinsAreToldApartByTheirFrames) {
  const fs::path source = SourceDir();
  ASSERT_FALSE(source.empty()) << "VESPERLINE_SOURCE_DIR is not set";
  const auto golden = FolderFiles(source / "tests" / "golden" / "expected-sci2");
  GameDir game;
  for (const auto& [name, bytes] : sample::Sci2SampleFiles()) game.Put(name, bytes);
  {
    GameDir output;
    const RunResult result = RunDetecting(game.Path(), output.Path());
    EXPECT_EQ(result.outcome, roCompleted);
    EXPECT_TRUE(result.messages.empty()) << result.messages.front();
    EXPECT_EQ(result.detections, std::vector<std::string>{
                                     "detected 2.000.000+ (VOCAB.000 absent; VOCAB.999 counted table; script and heap "
                                     "resources, two-byte frames: 4 of 4 sends and selves with a high byte of 0)"});
    EXPECT_TRUE(output.Files() == golden);
  }
  {
    GameDir output;
    const RunResult result = test::Run(game.Path(), output.Path(), svSci2);
    EXPECT_EQ(result.outcome, roCompleted);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_TRUE(output.Files() == golden);
  }
  GameDir sci11, output;
  for (const auto& [name, bytes] : sample::SplitSampleFiles()) sci11.Put(name, bytes);
  const RunResult result = RunDetecting(sci11.Path(), output.Path());
  EXPECT_EQ(result.detections, std::vector<std::string>{"detected 1.001.000+ (VOCAB.000 absent; VOCAB.999 counted "
                                                        "table; script and heap resources)"});
  EXPECT_TRUE(output.Files() == FolderFiles(source / "tests" / "golden" / "expected-sci11"));
}

// The package under lower-case names lists the same; without its volume, one line names
// RESSCI.000 and the patches alone are read.
TEST(Sci2SampleGame, LowerCaseNamesAndAMissingVolume) {
  const fs::path source = SourceDir();
  ASSERT_FALSE(source.empty()) << "VESPERLINE_SOURCE_DIR is not set";
  GameDir game, output;
  testkit::WritePackage(game.Path(), sample::Sci2SamplePackage(), false, 0u);
  const auto files = sample::Sci2SampleFiles();
  for (const char* patch : {"999.voc", "3.scr"}) game.Put(patch, files.at(patch));
  ASSERT_TRUE(fs::exists(fs::path(game.Path()) / "resmap.000"));
  const RunResult whole = RunDetecting(game.Path(), output.Path());
  EXPECT_TRUE(whole.messages.empty()) << whole.messages.front();
  EXPECT_EQ(whole.detections, std::vector<std::string>{kDetectedFromMap});
  EXPECT_TRUE(output.Files() == FolderFiles(source / "tests" / "golden" / "expected-sci2"));

  fs::remove(fs::path(game.Path()) / "ressci.000");
  GameDir again;
  const RunResult lost = RunDetecting(game.Path(), again.Path());
  ASSERT_FALSE(lost.messages.empty());
  EXPECT_EQ(lost.messages.front(),
            "** Warning: ressci.000 is missing; 4 scripts and 2 vocabularies listed in resmap.000 are absent!");
  EXPECT_EQ(lost.outcome, roFilesMissing);
}

// One fan game keeps the 32-bit layout under the older names (RESOURCE.MAP, RESOURCE.000),
// with bit 7 in its type bytes: its 13-byte headers tell it from SCI1. Either form lists as
// RESMAP.000 does.
TEST(Sci2SampleGame, TheSameLayoutUnderTheOlderNames) {
  const fs::path source = SourceDir();
  ASSERT_FALSE(source.empty()) << "VESPERLINE_SOURCE_DIR is not set";
  const auto files = sample::Sci2SampleFiles();
  for (const bool bit7 : {false, true}) {
    GameDir game, output;
    testkit::PackageSpec spec;
    spec.layout = testkit::MapLayout::Sci2;
    spec.typeBit7 = bit7;
    for (const auto& [name, bytes] : files)
      if (name != "999.voc" && name != "3.scr")
        spec.resources.push_back(testkit::ResourceOfFile(name, bytes, testkit::Method::Lzs));
    testkit::WritePackage(game.Path(), testkit::BuildPackage(spec));
    game.Put("999.voc", files.at("999.voc"));
    game.Put("3.scr", files.at("3.scr"));
    const RunResult result = RunDetecting(game.Path(), output.Path());
    EXPECT_TRUE(result.messages.empty()) << result.messages.front();
    EXPECT_EQ(result.detections, std::vector<std::string>{kDetectedFromMap}) << bit7;
    EXPECT_TRUE(output.Files() == FolderFiles(source / "tests" / "golden" / "expected-sci2")) << bit7;
  }
}

// Without VOCAB.999 the kernel calls are named by number, with one warning, as in SCI1.1.
TEST(Sci2SampleGame, NoKernelNamesMeansNumbersAndOneWarning) {
  GameDir game, output;
  for (const auto& [name, bytes] : sample::Sci2SampleFiles())
    if (name != "999.voc") game.Put(name, bytes);
  const RunResult result = test::Run(game.Path(), output.Path(), svSci2);
  EXPECT_EQ(result.outcome, roCompleted);
  EXPECT_EQ(result.messages,
            std::vector<std::string>{"** Warning: The game has no VOCAB.999; kernel functions are named by number!"});
  const std::string listing = output.Read("002.sca");
  EXPECT_NE(listing.find("callk Kernel[3] 256\n"), std::string::npos);
}

}  // namespace
}  // namespace vl::test
