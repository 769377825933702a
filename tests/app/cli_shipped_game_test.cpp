// The command line over a game folder as shipped: the same command as for extracted files.
#include <gtest/gtest.h>

#include "cli_runner.hpp"
#include "support/game_dir.hpp"
#include "testkit/package_writer.hpp"
#include "tools/sample_game.hpp"

namespace vl::test {
namespace {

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
    const Outcome o = Cli({"-g", "sci0", "-o", output->Path(), game->Path()});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "");
  }
  for (const char* listing : {"000.sca", "001.sca", "002.sca", "003.sca", "vocab000.txt", "vocab996.txt",
                              "vocab997.txt", "vocab999.txt"}) {
    ASSERT_TRUE(fromShipped.Exists(listing)) << listing;
    EXPECT_EQ(fromShipped.Read(listing), fromExtracted.Read(listing)) << listing;
  }
}

}  // namespace
}  // namespace vl::test
