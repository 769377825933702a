// Input files are found by their exact name first, else ignoring case, also when the
// folder changes between two lookups.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/files.hpp"
#include "support/game_dir.hpp"

namespace vl::test {
namespace {

std::string ReadAll(const std::string& path) {
  const auto bytes = platform::ReadInput(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<cannot open>";
}

TEST(InputLookup, ExactNameWinsOverOtherCases) {
  GameDir dir;
  dir.Put("vocab.997", {'l'});
  dir.Put("VOCAB.997", {'U'});
  EXPECT_EQ(ReadAll(dir.PathOf("VOCAB.997")), "U");
  EXPECT_EQ(ReadAll(dir.PathOf("vocab.997")), "l");
  EXPECT_EQ(ReadAll(dir.PathOf("Vocab.997")), "U") << "several matches: the first in name order";
}

TEST(InputLookup, FilesAddedOrRemovedAfterALookupAreSeen) {
  GameDir dir;
  EXPECT_EQ(ReadAll(dir.PathOf("SCRIPT.001")), "<cannot open>");
  dir.Put("script.001", {'a'});
  EXPECT_EQ(ReadAll(dir.PathOf("SCRIPT.001")), "a");
  std::filesystem::remove(dir.PathOf("script.001"));
  dir.Put("Script.001", {'b'});
  EXPECT_EQ(ReadAll(dir.PathOf("SCRIPT.001")), "b");
}

}  // namespace
}  // namespace vl::test
