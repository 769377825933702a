// Selector and kernel names: VOCAB.997 and VOCAB.999, their listings and lookups.
#include <gtest/gtest.h>

#include "support/fixtures.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl::test {
namespace {

using testkit::Bytes;

using ReaderFixture = VocabReaderTest;

// The number fills a four-wide field, so 0 is followed by three spaces before the colon. An empty
// name still gets its line, which keeps the line numbers equal to the selector numbers. Lookup
// number 6 is one past the last name and gives the fallback with the number in decimal.
TEST_F(ReaderFixture, SelectorListingIsPaddedWithCrLf) {
  dir.Put("VOCAB.997", testkit::SelectorFile({"species", "", "x", "y", "z", "view"}));
  ASSERT_TRUE(ReadSelectorNames(run, tables));
  EXPECT_EQ(dir.Read("vocab997.txt"),
            "Vocab.997 Listing\r\n=================\r\n\r\nTotal Selectors: 6\r\n\r\n"
            "0   : species\r\n1   : \r\n2   : x\r\n3   : y\r\n4   : z\r\n5   : view\r\n");
  EXPECT_EQ(SelectorName(tables, 5), "view");
  EXPECT_EQ(SelectorName(tables, 6), "selector[6]");
}

// In the layout read for svSci1 the names follow the header directly, with a zero after each and
// no count or offsets. "ef" has no zero after it, so the result is two kernels, not three.
TEST_F(ReaderFixture, KernelNamesInBothLayouts) {
  Bytes sci1 = testkit::VocabHeader();
  // The explicit length 8 keeps the zeros inside the literal; without it the string would stop at
  // "ab".
  for (char c : std::string("ab\0cd\0ef", 8)) sci1.push_back(static_cast<uint8_t>(c));
  dir.Put("VOCAB.999", sci1);
  run.SetVersion(svSci1);
  ASSERT_TRUE(ReadKernelNames(run, tables));
  ASSERT_EQ(tables.kernels.size(), 2u);
  EXPECT_EQ(*KernelName(tables, 1), "cd");
  // An unknown kernel gives a null pointer, unlike an unknown selector, so callers must test the
  // result before they use it.
  EXPECT_EQ(KernelName(tables, 2), nullptr);
  EXPECT_EQ(dir.Read("vocab999.txt"),
            "Vocab.999 Listing\r\n=================\r\n\r\nTotal Kernels: 2\r\n\r\n"
            "0    : ab\r\n1    : cd\r\n");
}

// The count word holds the highest selector number, and the count is that plus one in 16 bits:
// 0xFFFF + 1 wraps to 0, which gives a heading without lines and a table that knows no selector.
TEST_F(ReaderFixture, SelectorCountIsHighestNumberPlusOneIn16Bits) {
  Bytes file = testkit::VocabHeader();
  testkit::PutWord(file, 0xFFFF);
  dir.Put("VOCAB.997", file);
  ASSERT_TRUE(ReadSelectorNames(run, tables));
  EXPECT_EQ(dir.Read("vocab997.txt"),
            "Vocab.997 Listing\r\n=================\r\n\r\nTotal Selectors: 0\r\n\r\n");
  EXPECT_EQ(SelectorName(tables, 0), "selector[0]");

  dir.Put("VOCAB.997", testkit::SelectorFile({"only"}));  // highest number 0
  // A table of its own, so the size checked below comes from this read alone.
  TVocabTables one;
  ASSERT_TRUE(ReadSelectorNames(run, one));
  ASSERT_EQ(one.selectors.size(), 1u);
  EXPECT_EQ(SelectorName(one, 0), "only");
}

// 1234 just fills the selector field of four, while 12345 pushes the colon one place to the right
// instead of losing a digit. The kernel field is five wide, so there 12345 fits exactly.
TEST_F(ReaderFixture, ListingNumbersWidenPastTheirField) {
  std::vector<std::string> names(12346);
  names[1234] = "a";
  names[12345] = "b";
  dir.Put("VOCAB.997", testkit::SelectorFile(names));
  dir.Put("VOCAB.999", testkit::KernelFile(names));
  ASSERT_TRUE(ReadSelectorNames(run, tables));
  ASSERT_TRUE(ReadKernelNames(run, tables));
  const std::string selectors = dir.Read("vocab997.txt");
  EXPECT_NE(selectors.find("\r\n5   : \r\n"), std::string::npos);
  EXPECT_NE(selectors.find("\r\n1234: a\r\n"), std::string::npos);
  EXPECT_NE(selectors.find("\r\n12345: b\r\n"), std::string::npos);
  const std::string kernels = dir.Read("vocab999.txt");
  EXPECT_NE(kernels.find("\r\n5    : \r\n"), std::string::npos);
  EXPECT_NE(kernels.find("\r\n12345: b\r\n"), std::string::npos);
}

// The word 3 means three names here. VOCAB.997 stores its highest number instead, so the same word
// there would announce four.
TEST_F(ReaderFixture, KernelCountWordIsTheCountItself) {
  dir.Put("VOCAB.999", testkit::KernelFile({"Load", "UnLoad", "DrawPic"}));
  ASSERT_TRUE(ReadKernelNames(run, tables));
  EXPECT_EQ(dir.Read("vocab999.txt"),
            "Vocab.999 Listing\r\n=================\r\n\r\nTotal Kernels: 3\r\n\r\n"
            "0    : Load\r\n1    : UnLoad\r\n2    : DrawPic\r\n");
  EXPECT_EQ(*KernelName(tables, 2), "DrawPic");
  EXPECT_EQ(KernelName(tables, 3), nullptr);
}

// With halvesSelectors set, the number is divided by two before the lookup: 8 and 9 both give name
// 4, and 200 becomes 100, one past the last of the 100 names. The fallback then shows the halved
// number, as 0xFFFF does with 32767.
TEST_F(ReaderFixture, SelectorNamesOfTheEarliestGenerationAreHalved) {
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("sel" + std::to_string(i));
  dir.Put("VOCAB.997", testkit::SelectorFile(names));
  ASSERT_TRUE(ReadSelectorNames(run, tables));
  const struct {
    bool early;
    uint16_t selector;
    const char* name;
  } cases[] = {
      {true, 9, "sel4"},           {true, 8, "sel4"},         {true, 199, "sel99"},
      {true, 200, "selector[100]"}, {true, 0xFFFF, "selector[32767]"},
      {false, 9, "sel9"},          {false, 100, "selector[100]"},
      {false, 0xFFFF, "selector[65535]"},
  };
  for (const auto& c : cases) {
    // The flag takes effect at lookup, so one table serves both kinds of case without being read
    // again.
    tables.halvesSelectors = c.early;
    EXPECT_EQ(SelectorName(tables, c.selector), c.name) << c.early << " " << c.selector;
  }
}

// A listing cut at its limit still leaves the whole table: 1,000 selectors that all name one
// name of 2,000 characters list about 130 lines, and selector 900 still has its name.
TEST(SelectorNames, AreReadInFullWhenTheirListingIsCut) {
  GameDir dir;
  VocabSet{}.WriteTo(dir);
  const std::string name(2000, 'n');
  const Bytes file = testkit::SelectorFileOfOneName(1000, name);
  dir.Put("VOCAB.997", file);
  testkit::ScriptBuilder s;
  s.Code(testkit::Asm().W("pushi", {900}).Op("ret").Raw(Bytes(16, 0)));  // the last 16 bytes are never scanned
  s.End();
  dir.Put("script.001", s.File());
  const RunResult r = test::Run(dir.Path(), dir.Path());
  EXPECT_EQ(r.outcome, roCompleted);
  EXPECT_EQ(r.messages, std::vector<std::string>{Format("** Warning: Listing 'vocab997.txt' cut short at its limit of %llu bytes!",
                                                        static_cast<unsigned long long>(ListingLimit(file.size())))});
  EXPECT_EQ(dir.Read("vocab997.txt").find("\r\n900 : "), std::string::npos);
  const std::string listing = dir.Read("001.sca");
  EXPECT_NE(listing.find("pushi 900 // $384 " + name + "\n"), std::string::npos) << listing.substr(0, 100);
}

// The length 5 carries the zero and "cd" into the file, yet the name read is "ab". Bytes above
// 0x7F, such as 0xE9, pass through unchanged.
TEST_F(ReaderFixture, ZeroByteInsideANameEndsIt) {
  dir.Put("VOCAB.997", testkit::SelectorFile({std::string("ab\0cd", 5), "\xE9t\xE9"}));
  ASSERT_TRUE(ReadSelectorNames(run, tables));
  EXPECT_EQ(SelectorName(tables, 0), "ab");
  EXPECT_EQ(SelectorName(tables, 1), "\xE9t\xE9");
  EXPECT_NE(dir.Read("vocab997.txt").find("0   : ab\r\n1   : \xE9t\xE9\r\n"), std::string::npos);
}

// Line feeds and carriage returns inside a name are written as they stand. The kernel "\nk\r"
// therefore ends in \r\r\n: its own carriage return, then the line end of the format.
TEST_F(ReaderFixture, OnlyTheFormatsLineEndsBecomeCrLf) {
  dir.Put("VOCAB.997", testkit::SelectorFile({"a\nb\rc", "\r\n"}));
  dir.Put("VOCAB.999", testkit::KernelFileSci1({"\nk\r"}));
  run.SetVersion(svSci1);
  ASSERT_TRUE(ReadSelectorNames(run, tables));
  ASSERT_TRUE(ReadKernelNames(run, tables));
  EXPECT_EQ(dir.Read("vocab997.txt"),
            "Vocab.997 Listing\r\n=================\r\n\r\nTotal Selectors: 2\r\n\r\n"
            "0   : a\nb\rc\r\n1   : \r\n\r\n");
  EXPECT_EQ(dir.Read("vocab999.txt"),
            "Vocab.999 Listing\r\n=================\r\n\r\nTotal Kernels: 1\r\n\r\n"
            "0    : \nk\r\r\n");
  EXPECT_EQ(SelectorName(tables, 0), "a\nb\rc");

  dir.Put("VOCAB.000", testkit::WordListFile({{"\n\rq", 1}}));
  ASSERT_TRUE(ReadWordList(run, tables));
  EXPECT_EQ(dir.Read("vocab000.txt"),
            "Vocab.000 Listing\r\n=================\r\n\r\nTotal Words: 1\r\n\r\n$1   : \n\rq\r\n");
}

}  // namespace
}  // namespace vl::test
