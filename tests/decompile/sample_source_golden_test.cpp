// The source of both sample games (samples/game, samples/game-sci11) must match
// tests/golden/source/<game>/ byte for byte, and their listings those of a plain run. The
// samples' code is made by our generator, not by a compiler: routines it cannot structure
// are (asm) blocks, each with its reason.
//
// To accept changed source after a deliberate change, run the test with
// VESPERLINE_UPDATE_GOLDEN=1: it then rewrites tests/golden/source from the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/game_dir.hpp"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

fs::path SourceDir() {
  const char* dir = std::getenv("VESPERLINE_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::path();
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void CheckSample(const std::string& game, TSciVersion version) {
  if (SourceDir().empty()) GTEST_SKIP() << "VESPERLINE_SOURCE_DIR is not set";
  const fs::path folder = SourceDir() / "samples" / game;
  const fs::path golden = SourceDir() / "tests" / "golden" / "source" / game;
  GameDir plain, output;
  test::Run(folder.string(), plain.Path(), version);
  TRunState state;
  state.SetVersion(version);
  state.WritesSource = true;
  const RunResult result = test::Run(state, folder.string(), output.Path());
  ASSERT_EQ(result.outcome, roCompleted);
  EXPECT_EQ(plain.Files(), output.Files()) << "the listings changed";
  const fs::path written = fs::path(output.Path()) / "src";
  const bool update = std::getenv("VESPERLINE_UPDATE_GOLDEN") != nullptr;
  if (update) {
    fs::create_directories(golden);
    for (const auto& entry : fs::directory_iterator(written))
      fs::copy_file(entry.path(), golden / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(golden)) {
    ++files;
    EXPECT_EQ(ReadAll(written / entry.path().filename()), ReadAll(entry.path())) << game << "/" << entry.path().filename();
  }
  size_t sources = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(written)) ++sources;
  EXPECT_EQ(files, sources);
  EXPECT_GT(files, 0u);
}

// In every generation of the original four, a run with the source writes one .sc per script
// and the summary, and leaves the listings as a plain run writes them.
TEST(SampleSourceGolden, EveryGenerationWritesTheSourceOfEachScript) {
  for (const TSciVersion version : {svEarlySci0, svSci0, svSci1, svSci11}) {
    GameDir game, plain, output;
    PutFiles(game, GenerationGame(SettingsOf(version)));
    test::Run(game.Path(), plain.Path(), version);
    TRunState state;
    state.SetVersion(version);
    state.WritesSource = true;
    const RunResult result = test::Run(state, game.Path(), output.Path());
    ASSERT_EQ(result.outcome, roCompleted) << VersionCaption(version);
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages.back().rfind("vesperline: source: ", 0), 0u) << VersionCaption(version);
    EXPECT_EQ(plain.Files(), output.Files()) << VersionCaption(version);
    size_t sources = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::path(output.Path()) / "src")) ++sources;
    EXPECT_EQ(sources, 3u) << VersionCaption(version);
    const decompile::TSourceStats& stats = state.SourceStats();
    EXPECT_LE(stats.routines - stats.structured, stats.asmBlocks) << VersionCaption(version);
  }
}

TEST(SampleSourceGolden, SampleGame) { CheckSample("game", svSci0); }
TEST(SampleSourceGolden, SplitSampleGame) { CheckSample("game-sci11", svSci11); }
// The 32-bit generation's twin: the same split layout, with two-byte frame operands.
TEST(SampleSourceGolden, Sci2SampleGame) { CheckSample("game-sci2", svSci2); }

}  // namespace
}  // namespace vl::test
