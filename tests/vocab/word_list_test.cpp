// VOCAB.000: decoding the word records, the listing and WordGroupName.
#include <gtest/gtest.h>

#include "support/fixtures.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl::test {
namespace {

using testkit::Bytes;
using testkit::WordRecord;

const std::string kHeading = "Vocab.000 Listing\r\n=================\r\n\r\nTotal Words: ";

struct WordList : VocabReaderTest {
  std::string Read(const Bytes& file) {
    dir.Put("VOCAB.000", file);
    EXPECT_TRUE(ReadWordList(run, tables));
    return dir.Read("vocab000.txt");
  }
};

TEST_F(WordList, SharedPrefixesAndDroppedGroupBits) {
  const std::string listing = Read(testkit::WordListFile(std::vector<WordRecord>{
      {0, "look", 0xFF, 0x10, 0x25},
      {3, "se", 0x00, 0x20, 0x26},
      {0, "x", 0x00, 0xF7, 0xFF},  // a one-character word
      {1, "yz", 0x00, 0x0A, 0xBC},
  }));
  EXPECT_EQ(listing, kHeading + "4\r\n\r\n$25  : look\r\n$26  : loose\r\n$7FF : x\r\n$ABC : xyz\r\n");
  ASSERT_EQ(tables.words.size(), 4u);
  EXPECT_EQ(tables.words[1].text, "loose");
  EXPECT_EQ(tables.words[1].group, 0x026);
}

TEST_F(WordList, ZeroByteCutsTheStoredWord) {
  const std::string listing = Read(testkit::WordListFile(std::vector<WordRecord>{
      {0, std::string("ab\0cd", 5), 0, 0, 1},
      {2, "x", 0, 0, 2},
  }));
  EXPECT_EQ(listing, kHeading + "2\r\n\r\n$1   : ab\r\n$2   : abx\r\n");
}

TEST_F(WordList, FilesWithoutRecordsGiveHeadingOnly) {
  Bytes atRecords = testkit::VocabHeader();
  atRecords.resize(54, 'a');
  Bytes shorter = testkit::VocabHeader();
  shorter.resize(40, 0xC1);  // high bytes before position 54 are not read
  Bytes noHighByte = atRecords;
  noHighByte.insert(noHighByte.end(), {0, 'a', 'b', 'c'});  // no byte of 0x80 or more
  for (const Bytes& file : {testkit::VocabHeader(), shorter, atRecords, noHighByte}) {
    TVocabTables fresh;
    tables = fresh;
    EXPECT_EQ(Read(file), kHeading + "0\r\n\r\n");
    EXPECT_TRUE(tables.words.empty());
    EXPECT_EQ(WordGroupName(tables, 0), "vocgroup[0]");
  }
}

TEST_F(WordList, TruncatedAndOddRecordsDoNotCrash) {
  Bytes cut = testkit::WordListFile({{"look", 0x25}, {"tree", 0x456}});
  cut.resize(cut.size() - 2);  // the last group bytes are cut off and read as 0
  EXPECT_EQ(Read(cut), kHeading + "2\r\n\r\n$25  : look\r\n$0   : tree\r\n");

  // A first word that claims shared characters takes none that a word supplied.
  tables = TVocabTables{};
  const std::string listing =
      Read(testkit::WordListFile(std::vector<WordRecord>{{5, "ab", 0, 0, 7}}));
  EXPECT_EQ(listing.substr(0, kHeading.size() + 3), kHeading + "1\r\n");
  ASSERT_EQ(tables.words.size(), 1u);
  EXPECT_EQ(tables.words[0].group, 7);
  EXPECT_EQ(tables.words[0].text.find('\0'), std::string::npos);
}

TEST_F(WordList, LongWordsAreKeptWithoutCrash) {
  const std::string longWord(400, 'w');
  Read(testkit::WordListFile({{longWord, 1}, {longWord + "s", 2}}));
  ASSERT_EQ(tables.words.size(), 2u);
  EXPECT_EQ(tables.words[0].text.substr(0, 255), longWord.substr(0, 255));
}

TEST(WordGroupName, FirstWordInFileOrderWinsElseFallback) {
  TVocabTables tables;
  tables.words = {{0x300, "zebra"}, {0x100, "walk"}, {0x300, "apple"}};
  EXPECT_EQ(WordGroupName(tables, 0x300), "zebra");
  EXPECT_EQ(WordGroupName(tables, 0x100), "walk");
  EXPECT_EQ(WordGroupName(tables, 0x200), "vocgroup[512]");
  EXPECT_EQ(WordGroupName(tables, 0x1234), "vocgroup[4660]");
  EXPECT_EQ(WordGroupName(tables, 0xEFFF), "vocgroup[61439]");
  // 0x1300 shares the low 12 bits with 0x300, but all 16 bits are compared.
  EXPECT_EQ(WordGroupName(tables, 0x1300), "vocgroup[4864]");
}

}  // namespace
}  // namespace vl::test
