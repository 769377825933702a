// VOCAB.996: the class count, the listing, the scan of the class scripts and the lookups.
#include <gtest/gtest.h>

#include "support/fixtures.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl::test {
namespace {

using testkit::Bytes;
using testkit::ObjectSpec;
using testkit::ScriptBuilder;

const std::string kHeading = "Vocab.996 Listing\r\n=================\r\n\r\nTotal Classes: ";

ObjectSpec ClassSpec(const std::string& name, uint16_t species) {
  ObjectSpec decl;
  decl.name = name;
  decl.species = species;
  return decl;
}

// Read stores the bytes as VOCAB.996, reads them into the tables and returns the listing. It
// expects success even for malformed input, and it clears neither messages nor tables, so a test
// that reads more than once does so itself where it matters.
struct ClassTable : VocabReaderTest {
  std::string Read(const Bytes& vocab996) {
    dir.Put("VOCAB.996", vocab996);
    EXPECT_TRUE(ReadClassTable(run, tables));
    return dir.Read("vocab996.txt");
  }
};

TEST_F(ClassTable, CountIsDataSizeOverFour) {
  EXPECT_EQ(Read(testkit::VocabHeader()), kHeading + "0\r\n\r\n");
  EXPECT_TRUE(messages.empty());  // no class script is looked for
  EXPECT_EQ(ClassLocation(tables, 0), nullptr);

  Bytes file = testkit::ClassTableFile({1, 1});
  // The file has 2 header bytes and 2 * 4 bytes of entries before these 3, which fall short of a
  // third entry: 11 / 4 rounds down to 2, so class 2 must not be found. There is no script.001
  // here, and the warnings that brings are not checked.
  file.insert(file.end(), {0x00, 0x02, 0x00});  // 13 bytes: data size 11, two classes
  EXPECT_EQ(Read(file), kHeading + "2\r\n\r\n$0    (0    ) -> Script.001\r\n$1    (1    ) -> Script.001\r\n");
  EXPECT_EQ(tables.classDataSize, 11);
  EXPECT_NE(ClassLocation(tables, 1), nullptr);
  EXPECT_EQ(ClassLocation(tables, 2), nullptr);
  EXPECT_EQ(SpeciesName(tables, 2), nullptr);
}

TEST_F(ClassTable, ListingLinesAndMissingScriptWarnings) {
  // Class numbers are listed in hex and then in decimal, so class 10 is $A. Script numbers are
  // padded to three digits, and 1000 shows that a longer one is not cut.
  std::vector<uint16_t> scripts(11, 7);
  scripts[1] = 1000;
  scripts[10] = 255;
  const std::string listing = Read(testkit::ClassTableFile(scripts));
  EXPECT_NE(listing.find("\r\n$0    (0    ) -> Script.007\r\n$1    (1    ) -> Script.1000\r\n"),
            std::string::npos);
  const std::string last = "\r\n$A    (10   ) -> Script.255\r\n";
  EXPECT_EQ(listing.substr(listing.size() - last.size()), last);
  // One warning per class, with the full path of its script; nothing was found.
  ASSERT_EQ(messages.size(), 11u);
  EXPECT_EQ(messages[0], "** Warning: Unable to open file " + dir.PathOf("script.007") + " for reading!");
  EXPECT_EQ(messages[1], "** Warning: Unable to open file " + dir.PathOf("script.1000") + " for reading!");
  EXPECT_EQ(messages[10], "** Warning: Unable to open file " + dir.PathOf("script.255") + " for reading!");
  // A class whose script is missing still has a location: the script number is kept, while the
  // block position and the name stay unset.
  for (uint32_t n = 0; n < 11; ++n) {
    EXPECT_EQ(SpeciesName(tables, n), nullptr);
    ASSERT_NE(ClassLocation(tables, n), nullptr);
    EXPECT_EQ(ClassLocation(tables, n)->scriptNumber, scripts[n]);
    EXPECT_FALSE(ClassLocation(tables, n)->blockPosition.has_value());
  }
}

TEST_F(ClassTable, ScanPassesOtherBlocksAndFindsEachClass) {
  ScriptBuilder s;
  s.Strings({"hello"});
  // This class stands before the wanted one, so the search for class 1 must compare species
  // numbers and not take the first class block it meets.
  const uint16_t other = s.Class(ClassSpec("Other", 0));
  s.Code(testkit::Asm().Op("ret"));
  const uint16_t wanted = s.Class(ClassSpec("Wanted", 1));
  s.End();
  dir.Put("script.012", s.File());
  Read(testkit::ClassTableFile({12, 12, 12}));
  EXPECT_TRUE(messages.empty());
  ASSERT_NE(SpeciesName(tables, 0), nullptr);
  EXPECT_EQ(*SpeciesName(tables, 0), "Other");
  ASSERT_NE(SpeciesName(tables, 1), nullptr);
  EXPECT_EQ(*SpeciesName(tables, 1), "Wanted");
  // Class returns an offset into the script's data; the position in the file is 2 more, for the
  // file's two header bytes.
  EXPECT_EQ(ClassLocation(tables, 0)->blockPosition, other + 2);
  EXPECT_EQ(ClassLocation(tables, 1)->blockPosition, wanted + 2);
  // The script opened but holds no class 2: script number kept, no block, no name.
  EXPECT_EQ(SpeciesName(tables, 2), nullptr);
  EXPECT_EQ(ClassLocation(tables, 2)->scriptNumber, 12);
  EXPECT_FALSE(ClassLocation(tables, 2)->blockPosition.has_value());
}

TEST_F(ClassTable, EarliestGenerationScansFromPositionFour) {
  ScriptBuilder s(/*early=*/true);  // data offset 0 holds an end word
  const uint16_t at = s.Class(ClassSpec("Ego", 0));
  s.End();
  dir.Put("script.003", s.File());

  Read(testkit::ClassTableFile({3}));
  EXPECT_EQ(SpeciesName(tables, 0), nullptr);  // position 2 holds the end word

  tables = TVocabTables{};
  run.SetVersion(svEarlySci0);
  Read(testkit::ClassTableFile({3}));
  ASSERT_NE(SpeciesName(tables, 0), nullptr);
  EXPECT_EQ(*SpeciesName(tables, 0), "Ego");
  EXPECT_EQ(ClassLocation(tables, 0)->blockPosition, at + 2);
  // The leading word puts the first block at data offset 2, and the file header adds another 2.
  EXPECT_EQ(at + 2, 4);
}

TEST_F(ClassTable, MalformedClassScriptsEndTheScan) {
  // Block sizes that do not carry the scan forward, a script without an end block, and
  // a name that runs to the end of the file.
  const auto sizeScript = [](uint16_t sizeWord) {
    ScriptBuilder s;
    // Size 0 leads from position 2 back to 2, and 0xFFFE leads to 2 + 65534 = 65536, which is 0 in
    // 16 bits. The class behind this block would get its name if the scan went past it.
    s.BlockWithSize(testkit::kStrings, sizeWord, {'a', 0});
    s.Class(ClassSpec("Never", 0));
    s.End();
    return s.File();
  };
  ScriptBuilder noEnd;
  noEnd.Strings({"x"});
  ScriptBuilder openName;
  openName.Class(ClassSpec("Open", 0));
  // No end block is added, so the name's zero is the last byte of the file. Without it the name
  // must stop at the end of the data and still come out whole.
  Bytes openNameFile = openName.File();
  openNameFile.pop_back();  // drop the name's zero byte

  const struct {
    const char* what;
    Bytes file;
    const char* name;  // nullptr: none
  } cases[] = {
      {"size 0", sizeScript(0), nullptr},
      {"wrapping size", sizeScript(0xFFFE), nullptr},
      {"no end block", noEnd.File(), nullptr},
      {"empty file", {}, nullptr},
      {"open name", openNameFile, "Open"},
  };
  for (const auto& c : cases) {
    messages.clear();
    tables = TVocabTables{};
    dir.Put("script.004", c.file);
    Read(testkit::ClassTableFile({4}));
    // A malformed script, even an empty one, ends the scan without a message, unlike a script that
    // is missing.
    EXPECT_TRUE(messages.empty()) << c.what;
    const std::string_view* name = SpeciesName(tables, 0);
    if (c.name) {
      ASSERT_NE(name, nullptr) << c.what;
      EXPECT_EQ(*name, c.name) << c.what;
    } else {
      EXPECT_EQ(name, nullptr) << c.what;
    }
  }
}

TEST_F(ClassTable, GameDirectoryIsUsedAsItStands) {
  ScriptBuilder s;
  s.Class(ClassSpec("Rm", 0));
  s.End();
  dir.Put("script.002", s.File());
  const std::string separator(1, kPathSeparator);
  // Another separator is added although one is there already: script.002 is still found, and the
  // message for the missing script.009 shows both.
  run.GameDirectory = dir.Path() + separator;
  Read(testkit::ClassTableFile({2, 9}));
  ASSERT_NE(SpeciesName(tables, 0), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "** Warning: Unable to open file " + dir.Path() + separator + separator +
                             "script.009 for reading!");
}

}  // namespace
}  // namespace vl::test
