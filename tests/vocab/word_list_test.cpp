// The word list in both layouts (VOCAB.000 and VOCAB.900): decoding the word records, the
// listing, WordGroupName, and VOCAB.900 files that cannot be read.
#include <gtest/gtest.h>

#include "support/fixtures.hpp"
#include "vocab/vocab_readers.hpp"
#include "vocab/word_lists.hpp"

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

// ---- Both layouts ----

const std::string kHeading900 = "Vocab.900 Listing\r\n=================\r\n\r\nTotal Words: ";

// Words that start with signs and digits, records out of order, one word under two groups,
// and ids at the edges of the 12-bit class/group split. Each layout lists them alike and
// names their groups alike.
TEST_F(WordList, BothLayoutsListAndNameTheSameWords) {
  std::vector<WordRecord> records;
  std::string previous;
  const auto add = [&](const std::string& text, uint16_t group, uint16_t wordClass = 0) {
    records.push_back(testkit::Word(previous, text, group, wordClass));
    previous = text;
  };
  add("!", 0x001);
  add("*", 0x002);
  add("10", 0x003);
  add("1st", 0x004);
  add("zebra", 0x300);
  add("and", 0xFFF, 0x001);  // a class whose low nibble shares b1 with the group's high one
  add("but", 0x000, 0xFFF);
  add("look", 0x025, 0x080);
  add("look", 0x026);        // the same word under another group
  add("looks", 0x025);
  const std::string lines = "$1   : !\r\n$2   : *\r\n$3   : 10\r\n$4   : 1st\r\n$300 : zebra\r\n"
                            "$FFF : and\r\n$0   : but\r\n$25  : look\r\n$26  : look\r\n$25  : looks\r\n";
  EXPECT_EQ(Read(testkit::WordListFile(records)), kHeading + "10\r\n\r\n" + lines);
  const TVocabTables from000 = tables;

  // In VOCAB.900 the repeated word is a record that adds no characters.
  records[8] = {4, "", 0x00, 0x00, 0x26};
  tables = TVocabTables{};
  dir.Put("VOCAB.900", testkit::WordList900File(records));
  ASSERT_TRUE(ReadWordList900(run, tables));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(dir.Read("vocab900.txt"), kHeading900 + "10\r\n\r\n" + lines);

  for (const TVocabTables* t : {&from000, static_cast<const TVocabTables*>(&tables)}) {
    EXPECT_EQ(WordGroupName(*t, 0x025), "look");
    EXPECT_EQ(WordGroupName(*t, 0x026), "look");
    EXPECT_EQ(WordGroupName(*t, 0xFFF), "and");
    EXPECT_EQ(WordGroupName(*t, 0x000), "but");
    EXPECT_EQ(WordGroupName(*t, 0x300), "zebra");
    EXPECT_EQ(WordGroupName(*t, 0x005), "vocgroup[5]");
    EXPECT_EQ(WordGroupName(*t, 0x1025), "vocgroup[4133]");
  }
}

TEST(WordId, SplitsTwelveBitClassAndGroup) {
  const TWordId id = DecodeWordId(0xAB, 0xCD, 0xEF);
  EXPECT_EQ(id.wordClass, 0xABC);
  EXPECT_EQ(id.group, 0xDEF);
}

// ---- VOCAB.900 files that cannot be read ----

// A file that is not one whole word list gets a warning, no listing and no words; the reader
// still succeeds, so that a run goes on.
TEST_F(WordList, Vocab900ThatCannotBeReadIsReportedAndLeftOut) {
  const Bytes good = testkit::WordList900File({{"look", 0x25}, {"tree", 0x456}});
  const auto offset = [&](size_t fromEnd) { return static_cast<uint16_t>(good.size() - 2 - fromEnd); };
  Bytes tableCut = good;
  tableCut.resize(kFirstRecord900 - 1);
  Bytes noZero = good;
  noZero.resize(good.size() - 4);  // "tree" runs to the end of the file
  Bytes idCut = good;
  idCut.pop_back();
  struct Case {
    const char* name;
    Bytes file;
    std::string problem;
  };
  const Case cases[] = {
      {"table cut short", tableCut, "its offset table is cut short"},
      {"offset at the end of the file", testkit::WordList900File(testkit::WordRecords({{"look", 0x25}, {"tree", 0x456}}), {{'t', offset(0)}}),
       "its offset table entry 0x74 points outside the file"},
      {"offset past the end", testkit::WordList900File(testkit::WordRecords({{"look", 0x25}}), {{0xFE, 0xFFFF}}),
       "its offset table entry 0xFE points outside the file"},
      {"offset inside a record", testkit::WordList900File(testkit::WordRecords({{"look", 0x25}, {"tree", 0x456}}), {{'t', offset(1)}}),
       "its offset table entry 0x74 points at no record"},
      {"offset into the table", testkit::WordList900File(testkit::WordRecords({{"look", 0x25}}), {{'a', 0x10}}),
       "its offset table entry 0x61 points at no record"},
      {"characters without their end", noZero, "the record at offset 0x207 runs past the end of the file"},
      {"id one byte short", idCut, "the record at offset 0x207 runs past the end of the file"},
      {"first record keeps characters", testkit::WordList900File(std::vector<WordRecord>{{1, "ab", 0, 0, 1}}),
       "the record at offset 0x1FE keeps more characters (1) than the word before it has (0)"},
      {"one more than the word before",
       testkit::WordList900File(std::vector<WordRecord>{{0, "look", 0, 0, 1}, {5, "s", 0, 0, 2}}),
       "the record at offset 0x207 keeps more characters (5) than the word before it has (4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir fresh;
    TRunContext context = run;
    context.GameDirectory = context.OutputDirectory = fresh.Path();
    const LiveFolderSource freshSource(fresh.Path());
    context.Source = &freshSource;
    messages.clear();
    fresh.Put("VOCAB.900", c.file);
    TVocabTables t;
    EXPECT_TRUE(ReadWordList900(context, t));
    EXPECT_EQ(messages, std::vector<std::string>{"** Warning: Unable to read the word list in 'VOCAB.900': " +
                                                 c.problem + "!"});
    EXPECT_FALSE(fresh.Exists("vocab900.txt"));
    EXPECT_TRUE(t.words.empty());
    EXPECT_EQ(WordGroupName(t, 0x25), "vocgroup[37]");
    EXPECT_EQ(CheckWordList900(TByteView(c.file)).problem, c.problem);
  }
}

// The edges the cases above step over: a table with no record after it, offsets at the last
// record, a record that keeps the whole word before it, a record ending at the file's end.
TEST_F(WordList, Vocab900AtItsEdgesIsRead) {
  Bytes tableOnly = testkit::VocabHeader();
  tableOnly.resize(kFirstRecord900, 0);
  dir.Put("VOCAB.900", tableOnly);
  ASSERT_TRUE(ReadWordList900(run, tables));
  EXPECT_EQ(dir.Read("vocab900.txt"), kHeading900 + "0\r\n\r\n");

  const std::vector<WordRecord> records = {{0, "look", 0, 0, 1}, {4, "s", 0, 0, 2}};
  const Bytes plain = testkit::WordList900File(records);
  // Offset 0x207 is the last record's start, 6 bytes before the end.
  ASSERT_EQ(plain.size(), 2 + 0x207 + 6u);
  tables = TVocabTables{};
  dir.Put("VOCAB.900", testkit::WordList900File(records, {{'s', 0x207}, {0xFE, 0x207}}));
  ASSERT_TRUE(ReadWordList900(run, tables));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(dir.Read("vocab900.txt"), kHeading900 + "2\r\n\r\n$1   : look\r\n$2   : looks\r\n");
}

}  // namespace
}  // namespace vl::test
