// Input files are found by their exact name first, else ignoring case; only regular files
// count, and nothing that could block is ever opened.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "platform/files.hpp"
#include "support/game_dir.hpp"

namespace vl::test {
namespace {

std::string ReadAll(const GameDir& dir, const std::string& name) {
  const platform::TFolderSource source(dir.Path());
  const auto file = source.Read(name, kWholeFile, nullptr);
  return file ? std::string(file->bytes.begin(), file->bytes.end()) : "<cannot open>";
}

TEST(InputLookup, ExactNameWinsOverOtherCases) {
#if defined(_WIN32)
  GTEST_SKIP() << "names that differ in case only are one file on Windows";
#endif
  GameDir dir;
  dir.Put("vocab.997", {'l'});
  dir.Put("VOCAB.997", {'U'});
  EXPECT_EQ(ReadAll(dir, "VOCAB.997"), "U");
  EXPECT_EQ(ReadAll(dir, "vocab.997"), "l");
  EXPECT_EQ(ReadAll(dir, "Vocab.997"), "U") << "several matches: the first in name order";
}

TEST(InputLookup, OnlyRegularFilesCountAndNoneBlocks) {
  GameDir dir;
  std::filesystem::create_directory(dir.PathOf("script.001"));
  EXPECT_EQ(ReadAll(dir, "script.001"), "<cannot open>");
#if !defined(_WIN32)  // Windows file systems hold no FIFOs
  ASSERT_EQ(::mkfifo(dir.PathOf("script.002").c_str(), 0600), 0);
  dir.Put("SCRIPT.002", {'r'});
  EXPECT_EQ(ReadAll(dir, "script.002"), "r") << "the FIFO is passed over, never opened to block";
#endif
}

TEST(InputLookup, ReadStopsAtTheLimitAndTellsTheWholeLength) {
  GameDir dir;
  dir.Put("script.003", {1, 2, 3, 4, 5});
  const platform::TFolderSource source(dir.Path());
  const auto file = source.Read("script.003", 3, nullptr);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(file->length, 5u);
}

}  // namespace
}  // namespace vl::test
