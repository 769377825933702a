// The command line over a game folder as shipped: the same command as for extracted files.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/cli/cli.hpp"
#include "support/game_dir.hpp"
#include "testkit/package_writer.hpp"
#include "tools/sample_game.hpp"

namespace vl::test {
namespace {

std::string Contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  return text;
}

TEST(CliShippedGame, ListsAPackedGameLikeItsExtractedFiles) {
  GameDir extracted, shipped, fromExtracted, fromShipped;
  testkit::PackageSpec spec;
  spec.layout = testkit::MapLayout::Sci1;
  unsigned volume = 0;
  for (const auto& [name, bytes] : sample::SampleGameFiles()) {
    extracted.Put(name, bytes);
    spec.resources.push_back(testkit::ResourceOfFile(name, bytes, testkit::Method::Dcl, volume++ % 2));
  }
  testkit::WritePackage(shipped.Path(), testkit::BuildPackage(spec));

  for (const auto& [game, output] : {std::pair{&extracted, &fromExtracted}, std::pair{&shipped, &fromShipped}}) {
    const std::string gamePath = game->Path(), outputPath = output->Path();
    const char* argv[] = {"vesperline", "-g", "sci0", "-o", outputPath.c_str(), gamePath.c_str()};
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(RunCommandLine(6, argv, out, err, false), 0);
    EXPECT_EQ(Contents(err), "");
    std::fclose(out);
    std::fclose(err);
  }
  for (const char* listing : {"000.sca", "001.sca", "002.sca", "003.sca", "vocab000.txt", "vocab996.txt",
                              "vocab997.txt", "vocab999.txt"}) {
    ASSERT_TRUE(fromShipped.Exists(listing)) << listing;
    EXPECT_EQ(fromShipped.Read(listing), fromExtracted.Read(listing)) << listing;
  }
}

}  // namespace
}  // namespace vl::test
