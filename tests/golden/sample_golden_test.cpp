// The sample game of samples/game: its files must match the generator, and its listings
// must match tests/golden/expected byte for byte.
//
// To accept changed listings after a deliberate change of output, run the test with
// VESPERLINE_UPDATE_GOLDEN=1: it then rewrites tests/golden/expected from the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/game_dir.hpp"
#include "tools/sample_game.hpp"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUpdateVariable = "VESPERLINE_UPDATE_GOLDEN";

// Gives an empty path when the variable is not set. Each caller must assert on that first, since
// paths built from an empty one would be relative to the current directory.
fs::path SourceDir() {
  const char* dir = std::getenv("VESPERLINE_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::path();
}

// Cuts at line feeds only, so a carriage return stays in its line. A last piece without a line
// feed is marked, which makes "g" differ from "g\n" in a diff; empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t nl = text.find('\n', from);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(from) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  return lines;
}

// Tabs, carriage returns and other control bytes shown so that a diff makes them visible.
std::string Visible(const std::string& line) {
  std::string out;
  // The byte is taken as unsigned because a signed char from 0x80 up would be negative and print
  // with extra leading F digits.
  for (unsigned char c : line) {
    if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c < 0x20 || c >= 0x7F) {
      // The longest result, such as \xFF, takes four characters and the closing zero.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else out.push_back(static_cast<char>(c));
  }
  return out;
}

// A unified-style diff of the first differing stretch: up to three lines of context,
// then the differing lines of both sides (at most eight each).
std::string FirstDifference(const std::string& name, const std::string& expected,
                            const std::string& actual) {
  const std::vector<std::string> a = SplitLines(expected), b = SplitLines(actual);
  size_t first = 0;
  while (first < a.size() && first < b.size() && a[first] == b[first]) ++first;
  // The stretch ends at the nearest pair of equal lines (searched a little way on).
  size_t endA = a.size(), endB = b.size();
  bool found = false;
  // Pairs are tried in order of i + j, so the match that skips the fewest lines in total wins, and
  // the search gives up after 100 skipped lines. In the GoldenDiff test below first is 3; sums 6
  // to 8 find nothing, and sum 9 pairs i = 4 with j = 5, both "f", leaving one removed and two
  // added lines.
  for (size_t sum = 2 * first; !found && sum <= 2 * first + 100; ++sum)
    for (size_t i = first; i + first <= sum && !found; ++i) {
      // The loop condition keeps i at or below sum - first, so j never falls below first and the
      // subtraction cannot wrap.
      const size_t j = sum - i;
      if (i < a.size() && j < b.size() && a[i] == b[j]) endA = i, endB = j, found = true;
    }
  std::ostringstream out;
  // Clamped because the type is unsigned: first = 1 would otherwise wrap to a huge index.
  const size_t context = first >= 3 ? first - 3 : 0;
  out << "--- expected/" << name << "\n+++ actual/" << name << "\n@@ line " << first + 1 << " @@\n";
  for (size_t i = context; i < first; ++i) out << " " << Visible(a[i]) << "\n";
  // When no equal pair was found the end is still the end of the text, and the limit of eight
  // keeps the output short.
  for (size_t i = first; i < endA && i < first + 8; ++i) out << "-" << Visible(a[i]) << "\n";
  for (size_t i = first; i < endB && i < first + 8; ++i) out << "+" << Visible(b[i]) << "\n";
  return out.str();
}

TEST(SampleGame, CommittedFilesMatchTheGenerator) {
  const fs::path source = SourceDir();
  ASSERT_FALSE(source.empty()) << "VESPERLINE_SOURCE_DIR is not set";
  GameDir fresh;
  sample::WriteSampleGame(fresh.Path());
  const auto generated = FolderFiles(fresh.Path());
  const auto committed = FolderFiles(source / "samples" / "game");
  std::vector<std::string> generatedNames, committedNames;
  for (const auto& entry : generated) generatedNames.push_back(entry.first);
  for (const auto& entry : committed) committedNames.push_back(entry.first);
  // The names must agree before the contents are compared, or committed.at below would throw for a
  // missing file.
  ASSERT_EQ(committedNames, generatedNames) << "run make_sample to regenerate samples/game";
  for (const auto& [name, bytes] : generated)
    EXPECT_TRUE(committed.at(name) == bytes) << name << " differs from the generator; run make_sample";
}

TEST(SampleGame, ListingsMatchTheGoldenFiles) {
  const fs::path source = SourceDir();
  ASSERT_FALSE(source.empty()) << "VESPERLINE_SOURCE_DIR is not set";
  const fs::path expectedDir = source / "tests" / "golden" / "expected";
  GameDir output;
  const RunResult result = test::Run((source / "samples" / "game").string(), output.Path());
  EXPECT_EQ(result.outcome, roCompleted);
  EXPECT_TRUE(result.messages.empty()) << result.messages.front();
  const auto actual = FolderFiles(output.Path());

  const char* update = std::getenv(kUpdateVariable);
  // Only the exact value 1 rewrites the files; any other value leaves this an ordinary comparison.
  if (update && std::string(update) == "1") {
    // The folder is emptied first so that a listing the run no longer writes does not stay behind
    // as an expected file.
    fs::remove_all(expectedDir);
    fs::create_directories(expectedDir);
    for (const auto& [name, bytes] : actual) {
      // Binary mode keeps line ends as the run wrote them, which the comparison by bytes depends
      // on.
      std::ofstream out(expectedDir / name, std::ios::binary);
      out << bytes;
    }
    // Reported as skipped, not passed, because nothing was compared; the macro also returns from
    // the test.
    GTEST_SKIP() << "rewrote " << actual.size() << " files in " << expectedDir.string();
  }

  const auto expected = FolderFiles(expectedDir);
  for (const auto& [name, bytes] : expected) {
    const auto it = actual.find(name);
    // A missing file is a non-fatal failure so that the remaining files are still compared;
    // continue avoids using the end iterator.
    if (it == actual.end()) {
      ADD_FAILURE() << name << " was not written by the run";
      continue;
    }
    EXPECT_TRUE(it->second == bytes) << FirstDifference(name, bytes, it->second)
                                     << "(set " << kUpdateVariable << "=1 to accept the new output)";
  }
  // The loop above looks only from expected to actual; this one finds files the run wrote in
  // addition.
  for (const auto& entry : actual)
    EXPECT_TRUE(expected.count(entry.first)) << entry.first << " has no expected file";
  // With both folders empty the two loops would check nothing. The number has to be changed by
  // hand when the sample game gains or loses an output file, even after a rewrite.
  EXPECT_EQ(expected.size(), 8u);
}

// Left to decide from its own files, the sample game is listed as its generation lists it.
TEST(SampleGame, DetectedGenerationGivesTheGoldenFiles) {
  const fs::path source = SourceDir();
  ASSERT_FALSE(source.empty()) << "VESPERLINE_SOURCE_DIR is not set";
  GameDir output;
  const RunResult result = test::RunDetecting((source / "samples" / "game").string(), output.Path());
  EXPECT_EQ(result.outcome, roCompleted);
  EXPECT_TRUE(result.messages.empty());
  EXPECT_EQ(result.detections, std::vector<std::string>{"detected 0.000.343+ (VOCAB.000 present; "
                                                        "VOCAB.999 counted table; blocks at offset 0)"});
  const auto actual = FolderFiles(output.Path());
  const auto expected = FolderFiles(source / "tests" / "golden" / "expected");
  ASSERT_EQ(actual.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    const auto it = actual.find(name);
    ASSERT_NE(it, actual.end()) << name << " was not written";
    EXPECT_TRUE(it->second == bytes) << FirstDifference(name, bytes, it->second);
  }
}

TEST(GoldenDiff, ShowsTheFirstDifferingLinesWithContext) {
  // The two texts differ in a tab, an added line and a missing last line end. The last lies beyond
  // the first stretch and so must not appear in the diff.
  const std::string expected = "a\nb\nc\nd\te\nf\ng\n";
  const std::string actual = "a\nb\nc\nd e\nX\nf\ng";
  EXPECT_EQ(FirstDifference("x.sca", expected, actual),
            "--- expected/x.sca\n+++ actual/x.sca\n@@ line 4 @@\n a\n b\n c\n-d\\te\n+d e\n+X\n");
}

}  // namespace
}  // namespace vl::test
