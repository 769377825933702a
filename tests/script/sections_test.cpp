// Synonym dumps, said specifications, strings and local variables, as they appear in a
// script's listing.
#include <gtest/gtest.h>

#include "base/format.hpp"
#include "support/fixtures.hpp"

namespace vl::test {
namespace {

using testkit::Asm;
using testkit::ScriptBuilder;

// The three group numbers come back in decimal in the said tests: 0x0FF is 255, 0x123 is 291 and
// 0x456 is 1110.
struct SectionFixture : ScriptListingTest {
  void SetUp() override {
    vocab.words = {{"get", 0x0FF}, {"look", 0x123}, {"tree", 0x456}};
  }
  // The run covers everything in the fixture's directory, so scripts put there earlier in a test
  // are listed too and can affect this listing.
  std::string List(const ScriptBuilder& script, int number = 1) {
    Put(script, number);
    return RunAndRead(number);
  }
};

// The text from "(local" up to the closing "(return)".
std::string LocalSection(const std::string& listing) {
  const size_t from = listing.find("(local");
  const size_t to = listing.rfind("(return)");
  if (from == std::string::npos || to == std::string::npos || to < from) return "<none>";
  return listing.substr(from, to - from);
}

// A code block whose only procedure is `body`; the 16 bytes after it are never scanned.
Asm Procedure(Asm body) { return body.Raw(testkit::Bytes(16, 0x00)); }

// The text is exactly 16 bytes and fills the first line, so the four bytes added in the loop land
// on a second, unpadded one. There 00, 0A and 0B each show as a blank before the "z".
TEST_F(SectionFixture, SynonymDumpShowsSixteenBytesALineWithBlankedControls) {
  ScriptBuilder s;
  testkit::Bytes body;
  testkit::PutText(body, "Hi\tthere,\rworld!", false);
  for (uint8_t b : {0x00, 0x0A, 0x0B, 0x7A}) body.push_back(b);
  s.Block(testkit::kSynonym, body);
  s.End();
  EXPECT_EQ(List(s),
            "(script 1)\n\n"
            "48 69 09 74 68 65 72 65 2C 0D 77 6F 72 6C 64 21 | Hi there, world!\n"
            "00 0A 0B 7A |    z\n"
            "(return)");
}

struct SaidCase {
  const char* what;
  testkit::Bytes body;
  const char* lines;  // between "(said\n" and "\n)\n\n"
};

TEST_F(SectionFixture, SaidSectionReadableAndRawForms) {
  // A group is two bytes, high byte first: 01 23 is 0x123, or 291. Each finished specification is
  // printed twice, with words and then, after the semicolon, with numbers; one that the block end
  // cuts off has no second half. Labels carry the offset of the first byte, so three bytes (01 23
  // FF) after 0x0012 the next one is said_0015.
  const std::vector<SaidCase> cases = {
      {"example", {0x01, 0x23, 0xF2, 0x04, 0x56, 0xFF}, "  said_0012 \"look\"/\"tree\"; 291/1110"},
      {"empty body", {}, "  said_0012 "},
      {"group 0x0FF is no end byte", {0x00, 0xFF, 0xFF}, "  said_0012 \"get\"; 255"},
      {"two said specifications",
       {0x01, 0x23, 0xFF, 0xF3, 0x04, 0x56, 0xF4, 0xF7, 0xFF},
       "  said_0012 \"look\"; 291\n  said_0015 (\"tree\")#; (1110)#"},
      {"one spare byte", {0x01, 0x23, 0xFF, 0x05}, "  said_0012 \"look\"; 291"},
      {"operator at the last offset", {0x01, 0x23, 0xF2}, "  said_0012 \"look\""},
      {"group cut by the block end", {0xF5, 0x01}, "  said_0012 ["},
      {"bytes FA to FE show nothing",
       {0xFA, 0x01, 0x23, 0xFB, 0xFC, 0xFD, 0xFE, 0xF0, 0xFF},
       "  said_0012 \"look\",; 291,"},
      {"unknown group", {0x07, 0x00, 0xF1, 0x01, 0x23, 0xFF}, "  said_0012 \"vocgroup[1792]\"&\"look\"; 1792&291"},
  };
  for (const SaidCase& c : cases) {
    SCOPED_TRACE(c.what);
    GameDir game;
    ScriptBuilder s;
    // Four header bytes, ten body bytes and the said block's own four header bytes add up to 18,
    // or 0x12.
    s.Block(testkit::kRelocation, testkit::Bytes(10, 0));  // the said body starts at 0x0012
    s.Block(testkit::kSaid, c.body);
    s.End();
    game.Put("script.001", s.File());
    vocab.WriteTo(game);
    test::Run(game.Path(), game.Path());
    EXPECT_EQ(game.Read("001.sca"), "(script 1)\n\n(said\n" + std::string(c.lines) + "\n)\n\n(return)");
  }
}

TEST_F(SectionFixture, StringsEscapeControlsQuotesAndBackslashes) {
  ScriptBuilder s;
  // The literal is split after \x0B because the hex escape would otherwise take the following "d"
  // as another digit. The text has 13 characters and a zero, so the next string starts at 4 + 14 =
  // 18, or 0x0012: labels count the raw bytes, not the escaped text. The carriage return is
  // expected unescaped.
  const uint16_t first = s.Strings({"a\tb\nc\x0B" "d\"e\\f\rg", "Hi", ""});
  s.End();
  EXPECT_EQ(first, 4);
  EXPECT_EQ(List(s),
            "(script 1)\n\n(string\n"
            "  string_0004 \"a\\tb\\nc\\x0Bd\\\"e\\\\f\rg\"\n"
            "  string_0012 \"Hi\"\n"
            "  string_0015 \"\"\n"
            ")\n\n(return)");
}

// Reading into the next block's header does not move the walk over the blocks: the text flag is
// still listed after the string.
TEST_F(SectionFixture, StringWithoutZeroRunsOnPastTheBlockEnd) {
  ScriptBuilder s;
  testkit::Bytes body;
  testkit::PutText(body, "ab", false);
  s.Block(testkit::kStrings, body);
  s.Block(testkit::kTextflag, {});  // type word 9 0: the string reads "ab\x09" and stops
  s.End();
  EXPECT_EQ(List(s), "(script 1)\n\n(string\n  string_0004 \"ab\\t\"\n)\n\n(preload text)\n\n(return)");
}

TEST_F(SectionFixture, StringRunningToTheDataEndStopsThere) {
  ScriptBuilder s;
  testkit::Bytes body;
  testkit::PutText(body, "xyz", false);
  // No end block is put here, and the expected listing has no closing "(return)".
  s.BlockWithSize(testkit::kStrings, 40, body);  // the block claims more than the file holds
  EXPECT_EQ(List(s), "(script 1)\n\n(string\n  string_0004 \"xyz\"\n)\n\n");
}

// The code refers to slot 2 only, which splits the four slots: 0 and 1 before it form an array, 2
// stands alone with its hex value behind it, and 3 is left as a single slot. The 8 in the heading
// is the body's size in bytes.
TEST_F(SectionFixture, LocalsSplitIntoReferencedSlotsAndArrays) {
  ScriptBuilder s;
  s.Code(Procedure(Asm().Op("lal", {2}).Op("ret")));
  s.Locals({0x1F, 0x20, 0xFFFF, 3});
  s.End();
  EXPECT_EQ(LocalSection(List(s)),
            "(local // 8 \n"
            "  local_0000 // 1F[2] = $1F $20 \n"
            "  local_0002 = 65535 // $FFFF\n"
            "  local_0003 = 3\n"
            ")\n\n");
}

// For slots no code refers to, the first value alone decides on the hex remark before the equals
// sign: 10 gives "// A", 9 gives none, for arrays and single slots alike.
TEST_F(SectionFixture, LocalsRemarkOnlyAboveNine) {
  const struct {
    std::vector<uint16_t> words;
    const char* section;
  } cases[] = {
      {{10, 2, 3}, "(local // 6 \n  local_0000 // A[3] = $0A $02 $03 \n)\n\n"},
      {{9, 2, 3}, "(local // 6 \n  local_0000[3] = $09 $02 $03 \n)\n\n"},
      {{0x1234}, "(local // 2 \n  local_0000 // 1234 = 4660\n)\n\n"},
      {{9}, "(local // 2 \n  local_0000 = 9\n)\n\n"},
  };
  for (const auto& c : cases) {
    GameDir game;
    ScriptBuilder s;
    s.Locals(c.words);
    s.End();
    game.Put("script.001", s.File());
    vocab.WriteTo(game);
    test::Run(game.Path(), game.Path());
    EXPECT_EQ(LocalSection(game.Read("001.sca")), c.section);
  }
}

// Slots are rounded up, so three bytes make two slots, while the heading still shows the byte
// count of 3.
TEST_F(SectionFixture, LocalsOfOddLengthTakeTheByteAfterTheBody) {
  const struct {
    testkit::Bytes body;
    const char* section;
  } cases[] = {
      {{0x01, 0x00, 0x02}, "(local // 3 \n  local_0000[2] = $01 $02 \n)\n\n"},
      {{0x05}, "(local // 1 \n  local_0000 = 5\n)\n\n"},  // one byte is one slot
  };
  for (const auto& c : cases) {
    GameDir game;
    ScriptBuilder s;
    s.Block(testkit::kLocal, c.body);
    s.Raw({0x00, 0x00});  // the end block: its first byte completes the last slot
    game.Put("script.001", s.File());
    vocab.WriteTo(game);
    test::Run(game.Path(), game.Path());
    EXPECT_EQ(LocalSection(game.Read("001.sca")), c.section) << c.body.size();
  }
}

std::string Values(int from, int to) {
  std::string text;
  for (int v = from; v <= to; ++v) text += Format("$%02X ", v);
  return text;
}

// Breaks fall where the values left, counting the one just printed, are a multiple of 20. With 20
// values that is after the first; with 41 it is after the second (40 left) and the 22nd (20 left).
// So the last line holds 19 values and the short line comes first. Labels give the slot number in
// hex: slot 20 is local_0014.
TEST_F(SectionFixture, LongArraysBreakLinesCountedFromTheEnd) {
  std::vector<uint16_t> words;
  for (uint16_t v = 1; v <= 20; ++v) words.push_back(v);
  words.push_back(0x99);  // slot 20, referenced, ends the first array
  for (uint16_t v = 1; v <= 41; ++v) words.push_back(v);
  ScriptBuilder s;
  s.Code(Procedure(Asm().Op("lsl", {20}).Op("ret")));
  s.Locals(words);
  s.End();
  EXPECT_EQ(LocalSection(List(s)),
            "(local // 124 \n"
            "  local_0000[20] = " + Values(1, 1) + "\n\t\t" + Values(2, 20) + "\n"
            "  local_0014 = 153 // $99\n"
            "  local_0015[41] = " + Values(1, 2) + "\n\t\t" + Values(3, 22) + "\n\t\t" +
            Values(23, 41) + "\n"
            ")\n\n");
}

TEST_F(SectionFixture, AddressLoadsMarkLocalsToo) {
  ScriptBuilder s;
  const uint16_t code = s.Offset();
  // The locals body lies after the code block: 4 header bytes, 3 of code, 16 of padding.
  const uint16_t locals = static_cast<uint16_t>(code + 4 + 3 + 16 + 4);
  // The target is the second slot's address, two bytes into the locals body.
  s.Code(Procedure(Asm().Op("lofsa", {testkit::Absolute{static_cast<uint16_t>(locals + 2)}}).Op("ret")));
  // The address was worked out before the block existed; this check catches a change in code size
  // that would make the load point elsewhere.
  EXPECT_EQ(s.Locals({1, 2, 3}), locals);
  s.End();
  const std::string listing = List(s);
  // The operand label is a byte offset in the script, 27 + 2 = 0x1D, whereas the local section
  // calls the same slot local_0001 by its index.
  EXPECT_NE(listing.find("    lofsa @local_001D // Value:2,2\n"), std::string::npos) << listing;
  EXPECT_EQ(LocalSection(listing),
            "(local // 6 \n  local_0000 = 1\n  local_0001 = 2 // $2\n  local_0002 = 3\n)\n\n");
}

// Slot 3 is marked by script 5's global accesses and slot 1 by script 0's own local access. The
// unmarked slots between them stay single because a marked slot ends an array.
TEST_F(SectionFixture, ScriptZeroMarksGlobalsUsedByAnyScript) {
  ScriptBuilder other;
  other.Code(Procedure(Asm().Op("lag", {3}).Op("sag", {3}).Op("ret")));
  other.Locals({7, 8});  // script 5's own locals stay unmarked
  other.End();
  Put(other, 5);
  ScriptBuilder main;
  main.Code(Procedure(Asm().Op("lal", {1}).Op("ret")));
  main.Locals({1, 2, 3, 4, 5});
  main.End();
  Put(main, 0);
  EXPECT_EQ(LocalSection(RunAndRead(0)),
            "(local // 10 \n"
            "  local_0000 = 1\n"
            "  local_0001 = 2 // $2\n"
            "  local_0002 = 3\n"
            "  local_0003 = 4 // $4\n"
            "  local_0004 = 5\n"
            ")\n\n");
  // This listing comes from the same run as script 0's. Its two slots stay one array, which a mark
  // on either would have split.
  EXPECT_EQ(LocalSection(dir.Read("005.sca")), "(local // 4 \n  local_0000[2] = $07 $08 \n)\n\n");
}

// An empty locals body drops the whole section, unlike an empty said body, which still gets its
// heading and one label.
TEST_F(SectionFixture, NoLocalSectionWithoutSlots) {
  ScriptBuilder s;
  s.Locals({});
  s.End();
  EXPECT_EQ(List(s), "(script 1)\n\n(return)");
}

// The said body starts at 0x0010: four header bytes, "one" with its zero, the flag block's four
// bytes and another four-byte header. The synonym dump adds no blank line, so "(return)" follows
// it directly.
TEST_F(SectionFixture, SectionsFollowFileOrder) {
  ScriptBuilder s;
  s.Strings({"one"});
  s.Block(testkit::kTextflag, {});
  s.Said({testkit::SaidGroup(0x456)});
  s.Block(testkit::kSynonym, {0x41});
  s.End();
  EXPECT_EQ(List(s),
            "(script 1)\n\n(string\n  string_0004 \"one\"\n)\n\n(preload text)\n\n"
            "(said\n  said_0010 \"tree\"; 1110\n)\n\n41 | A\n(return)");
}

}  // namespace
}  // namespace vl::test
