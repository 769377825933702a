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

// A later parser game, as shipped and extracted: left to decide, the command line finds its
// words in VOCAB.900, lists them and names the groups of said specs with them.
TEST(CliShippedGame, LaterParserGameListsItsSaidSpecsWithWords) {
  GameDir extracted, shipped;
  testkit::PackageSpec spec;
  spec.layout = testkit::MapLayout::Sci1;
  for (const auto& [name, bytes] : GenerationGame({.WordListInVocab900 = true})) {
    extracted.Put(name, bytes);
    spec.resources.push_back(testkit::ResourceOfFile(name, bytes, testkit::Method::Lzw));
  }
  testkit::WritePackage(shipped.Path(), testkit::BuildPackage(spec));
  for (const GameDir* game : {&extracted, &shipped}) {
    GameDir out;
    const Outcome o = Cli({"-j", "2", "-o", out.Path(), game->Path()});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err,
              "vesperline: detected no single generation (word list VOCAB.900; VOCAB.999 counted table; "
              "blocks at offset 0)\n");
    EXPECT_EQ(out.Read("vocab900.txt"),
              "Vocab.900 Listing\r\n=================\r\n\r\nTotal Words: 2\r\n\r\n$25  : look\r\n$456 : tree\r\n");
    const std::string room = out.Read("002.sca");
    EXPECT_NE(room.find("(said\n  said_"), std::string::npos) << room;
    EXPECT_NE(room.find(" \"look\"/\"tree\"; 37/1110\n)"), std::string::npos) << room;
  }
}

}  // namespace
}  // namespace vl::test
