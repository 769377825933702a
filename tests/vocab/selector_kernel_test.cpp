// Selector and kernel names: VOCAB.997 and VOCAB.999, their listings and lookups.
#include <gtest/gtest.h>

#include "support/game_dir.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl::test {
namespace {

using testkit::Bytes;

struct ReaderFixture : ::testing::Test {
  GameDir dir;
  TRunContext run;
  TVocabTables tables;
  std::vector<std::string> messages;
  void SetUp() override {
    run.GameDirectory = run.OutputDirectory = dir.Path();
    run.OnMessage = [this](const std::string& m) { messages.push_back(m); };
  }
};

TEST_F(ReaderFixture, SelectorListingIsPaddedWithCrLf) {
  dir.Put("VOCAB.997", testkit::SelectorFile({"species", "", "x", "y", "z", "view"}));
  ASSERT_TRUE(ReadSelectorNames(run, tables));
  EXPECT_EQ(dir.Read("vocab997.txt"),
            "Vocab.997 Listing\r\n=================\r\n\r\nTotal Selectors: 6\r\n\r\n"
            "0   : species\r\n1   : \r\n2   : x\r\n3   : y\r\n4   : z\r\n5   : view\r\n");
  EXPECT_EQ(SelectorName(tables, 5), "view");
  EXPECT_EQ(SelectorName(tables, 6), "selector[6]");
}

TEST_F(ReaderFixture, KernelNamesInBothLayouts) {
  Bytes sci1 = testkit::VocabHeader();
  for (char c : std::string("ab\0cd\0ef", 8)) sci1.push_back(static_cast<uint8_t>(c));
  dir.Put("VOCAB.999", sci1);
  run.IsSci1 = true;
  ASSERT_TRUE(ReadKernelNames(run, tables));
  ASSERT_EQ(tables.kernels.size(), 2u);
  EXPECT_EQ(*KernelName(tables, 1), "cd");
  EXPECT_EQ(KernelName(tables, 2), nullptr);
  EXPECT_EQ(dir.Read("vocab999.txt"),
            "Vocab.999 Listing\r\n=================\r\n\r\nTotal Kernels: 2\r\n\r\n"
            "0    : ab\r\n1    : cd\r\n");
}

}  // namespace
}  // namespace vl::test
