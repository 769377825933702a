// The shared real game (built by the fan compiler), when its files are present: --source
// writes one .sc per script, every routine structured, no (asm) block, and the listings are
// those of a plain run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/game_dir.hpp"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

const char* const kGame = "/work/shared/games/betrayed-alliance-1/extracted";

TEST(RealGameSource, EveryRoutineOfBetrayedAllianceIsStructured) {
  if (!fs::is_directory(kGame)) GTEST_SKIP() << kGame << " is not present";
  GameDir plain, withSource;
  (void)test::Run(kGame, plain.Path(), svSci0);
  TRunState state;
  state.SetVersion(svSci0);
  state.WritesSource = true;
  const RunResult result = test::Run(state, kGame, withSource.Path());
  ASSERT_EQ(result.outcome, roCompleted);
  ASSERT_FALSE(result.messages.empty());
  const std::string& summary = result.messages.back();
  EXPECT_EQ(summary.rfind("vesperline: source: ", 0), 0u) << summary;
  const decompile::TSourceStats& stats = state.SourceStats();
  EXPECT_GT(stats.routines, 1000u);
  EXPECT_EQ(stats.structured, stats.routines) << summary;
  EXPECT_EQ(stats.asmBlocks, 0u) << summary;

  if (const char* keep = std::getenv("VL_KEEP_SOURCE"))
    fs::copy(fs::path(withSource.Path()) / "src", keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  size_t sources = 0, scripts = 0;
  for (const auto& entry : fs::directory_iterator(kGame))
    if (entry.path().filename().string().rfind("script.", 0) == 0) ++scripts;
  for (const auto& entry : fs::directory_iterator(fs::path(withSource.Path()) / "src")) {
    ++sources;
    const std::string text = withSource.Read("src/" + entry.path().filename().string());
    for (size_t at = text.find("; why: "); at != std::string::npos; at = text.find("; why: ", at + 1))
      ADD_FAILURE() << entry.path().filename() << ": " << text.substr(at, text.find('\n', at) - at);
  }
  EXPECT_EQ(sources, scripts);
  // The listings do not change by one byte.
  std::map<std::string, std::string> a = plain.Files(), b = withSource.Files();
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace vl::test
