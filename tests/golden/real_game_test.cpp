// A real game, when its extracted files are present: Betrayed Alliance, "0.000.343+".
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <fstream>
#include <iterator>

#include "support/game_dir.hpp"
#include "testkit/code_checks.hpp"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

// This is an absolute path on the test machine, so both tests look for the folder first and skip
// where it is missing instead of failing.
const char* const kGame = "/work/shared/games/betrayed-alliance-1/extracted";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(RealGame, BetrayedAllianceListsEveryScriptCleanly) {
  if (!fs::is_directory(kGame)) GTEST_SKIP() << kGame << " is not present";
  GameDir output;
  const RunResult result = test::Run(kGame, output.Path(), svSci0);
  EXPECT_EQ(result.outcome, roCompleted);
  // The macro evaluates the streamed text only when the check fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(result.messages.empty()) << result.messages.front();

  // regex_match needs the whole name to fit: script.010 and SCRIPT.010 count, script.0101 does
  // not.
  const std::regex scriptName("script\\.([0-9]{3})", std::regex::icase);
  size_t scripts = 0;
  for (const auto& entry : fs::directory_iterator(kGame)) {
    std::smatch m;
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, m, scriptName)) continue;
    ++scripts;
    // The digits are used twice: as text they keep their zeros for the file name (010.sca), and
    // through stoi they lose them for the header, which reads (script 10).
    const std::string listing = output.Read(m[1].str() + ".sca");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check and yields 0 or npos.
    EXPECT_EQ(listing.rfind("(script " + std::to_string(std::stoi(m[1].str())) + ")\n\n", 0), 0u) << name;
    // The closing text is 8 characters long; the size is checked first because size() - 8 would
    // wrap for a shorter listing and make compare throw.
    EXPECT_TRUE(listing.size() >= 8 && listing.compare(listing.size() - 8, 8, "(return)") == 0) << name;
  }
  // The fixed total keeps the loop from passing with nothing checked, as it would if no name
  // matched the pattern.
  EXPECT_EQ(scripts, 129u);
  size_t listings = 0;
  for (const auto& entry : fs::directory_iterator(output.Path()))
    if (entry.path().extension() == ".sca") ++listings;
  EXPECT_EQ(listings, scripts);

  // Facts checked by hand against the game's files.
  const std::string main = output.Read("000.sca");
  // The 0 as second argument ties the match to the start of the listing, so the order and spacing
  // of the whole opening are pinned.
  EXPECT_EQ(main.rfind("(script 0)\n\n(said\n  said_0cfe (\"backdrop\"<\"on\"),\"wear\"/\"armor\","
                       "\"boots\",\"helmet\",\"breastplate\",\"gauntlet\"; (1064<203),1032/253,453,"
                       "238,451,454\n",
                       0),
            0u);
  EXPECT_TRUE(Contains(main, "\n(instance BA  of Game\n"));
  EXPECT_TRUE(Contains(main, "\n(instance ego  of Ego\n"));
  // Globals 1 to 14 are used by no script, so they form one array; 15 on are used.
  std::string zeroes;
  // Each of the 14 values ends in a space, so the expected line does too. Names count in
  // hexadecimal: local_0001 covers 1 to 14, and the next is 15, local_000F.
  for (int i = 0; i < 14; ++i) zeroes += "$00 ";
  EXPECT_TRUE(Contains(main, "(local // 450 \n  local_0000 = 0 // $0\n  local_0001[14] = " + zeroes +
                                 "\n  local_000F = 15 // $F\n  local_0010 = 15 // $F\n"));
  EXPECT_TRUE(Contains(main, "  string_15F3 \"Pieces of armor that increase your combat defense."
                             "\\n\\nYou have %u of 4.\"\n"));

  const std::string room = output.Read("010.sca");
  EXPECT_TRUE(Contains(room, "(string\n  string_01E4 \"Come on, you can do better!\"\n"));
  EXPECT_TRUE(Contains(room, "  string_0228 \"RoomScript\"\n"));
  EXPECT_TRUE(Contains(room, "\n(instance rm010  of Rm\n\t(properties\n\t\tscript 0\n"));
  EXPECT_TRUE(Contains(room, "\t\tvanishingY 35536\n\t)\n  (method (init) // method_000C\n"
                             "\t\t    pushi 87 // $57 init\n\t\t    push0\n\t\t    super Rm 4\n"));
  EXPECT_TRUE(Contains(room, "\t\t    lofss {RoomScript} // Instance @ $01BA\n"));

  const std::string said = output.Read("018.sca");
  EXPECT_TRUE(Contains(said, "\n  said_1791 /\"*\"; /4095\n"));
  EXPECT_TRUE(Contains(said, "\n  said_175c (\"pick\"<\"up\"),\"acquire\">; (1063<322),1062>\n"));

  // The data holds two backslashes; each is shown doubled.
  EXPECT_TRUE(Contains(output.Read("007.sca"), "  string_016B \"music\\\\\\\\leah.mp3\"\n"));
  EXPECT_TRUE(Contains(output.Read("vocab996.txt"), "Total Classes: 66\r\n"));
}

// Left to decide from its own files, the game comes out exactly as under its generation.
TEST(RealGame, BetrayedAllianceDetectedAsItsOwnGeneration) {
  if (!fs::is_directory(kGame)) GTEST_SKIP() << kGame << " is not present";
  GameDir chosen, detected;
  // Without a completed reference run there is nothing to compare with, so a failure ends the test
  // here.
  ASSERT_EQ(test::Run(kGame, chosen.Path(), svSci0).outcome, roCompleted);
  const RunResult result = test::RunDetecting(kGame, detected.Path());
  EXPECT_EQ(result.outcome, roCompleted);
  EXPECT_EQ(result.detections, std::vector<std::string>{"detected 0.000.343+ (VOCAB.000 present; "
                                                        "VOCAB.999 counted table; blocks at offset 0)"});
  // Its VOCAB.900 holds the parser's rules, not words: no vocab900.txt.
  EXPECT_FALSE(detected.Exists("vocab900.txt"));
  const auto expected = chosen.Files();
  const auto actual = detected.Files();
  // Equal sizes, together with every expected name being found below, mean that both runs wrote
  // the same set of files.
  EXPECT_EQ(actual.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    const auto it = actual.find(name);
    ASSERT_NE(it, actual.end()) << name;
    // Comparing inside EXPECT_TRUE keeps a failure to one line; EXPECT_EQ would print both files
    // in full.
    EXPECT_TRUE(it->second == bytes) << name << " differs";
  }
}

// What real code always satisfies, over every code block of the game: whole instructions to
// each block's end, even frames, branches and calls onto instruction starts, every pushed
// argument count matching its call's frame, no routine running into the next. A decoder that
// reads an instruction one byte short (as word-form calle once was) breaks the argument counts.
TEST(RealGame, DecodedCodeHoldsWhatRealCodeSatisfies) {
  if (!fs::is_directory(kGame)) GTEST_SKIP() << kGame << " is not present";
  testkit::CodeCheckCounts counts;
  size_t scripts = 0;
  for (const auto& entry : fs::directory_iterator(kGame)) {
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, std::regex("script\\.[0-9]{3}", std::regex::icase))) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    testkit::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(file.size(), 2u) << name;
    const testkit::Bytes data(file.begin() + 2, file.end());
    const auto problems = testkit::CheckCode(data, testkit::CodeBlocksOf(data), &counts);
    EXPECT_TRUE(problems.empty()) << name << ": " << problems.size() << " problems, first " << problems.front();
    ++scripts;
  }
  EXPECT_EQ(scripts, 129u);
  // The checks saw the code: every call's count but a few pushed from a variable.
  EXPECT_GT(counts.argumentCounts, 7000u);
  EXPECT_GT(counts.routines, 1000u);
}

}  // namespace
}  // namespace vl::test
