// The block walk of one script: its two passes, the listing's layout, the procedure scan
// at the end block and the ways a script's processing ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/game_dir.hpp"

namespace vl::test {
namespace {

using testkit::Asm;
using testkit::ObjectSpec;
using testkit::ScriptBuilder;

// A game folder with a well-formed vocabulary; each test adds script files.
struct Walk : ::testing::Test {
  GameDir dir;
  void SetUp() override { VocabSet{}.WriteTo(dir); }

  RunResult RunGame(TSciVersion version = svSci0) { return test::Run(dir.Path(), dir.Path(), version); }

  // The listing of one script file given as script 5.
  std::string Listing(const Bytes& file, TSciVersion version = svSci0) {
    dir.Put("script.005", file);
    const RunResult result = RunGame(version);
    EXPECT_EQ(result.outcome, roCompleted);
    EXPECT_TRUE(result.messages.empty()) << result.messages.front();
    return dir.Read("005.sca");
  }
};

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

Asm Rets(int n) {
  Asm code;
  for (int i = 0; i < n; ++i) code.Op("ret");
  return code;
}

TEST_F(Walk, SingleEndWordGivesHeadingAndReturnWithoutLineEnd) {
  ScriptBuilder s;
  s.End();
  EXPECT_EQ(Listing(s.File()), "(script 5)\n\n(return)");
}

TEST_F(Walk, EarlyGenerationStartsAtOffsetTwo) {
  // Offset 0 holds an end word; offset 2 on holds a preload mark and the real end block.
  ScriptBuilder s(/*early=*/true);
  s.Block(testkit::kTextflag, {});
  s.End();
  EXPECT_EQ(Listing(s.File(), svEarlySci0), "(script 5)\n\n(preload text)\n\n(return)");
  EXPECT_EQ(Listing(s.File(), svSci0), "(script 5)\n\n(return)");
}

TEST_F(Walk, LayoutPutsFirstPassSectionsBeforeProceduresAndReturnLast) {
  ScriptBuilder s;
  const uint16_t body = s.Code(Rets(17));
  s.Block(testkit::kTextflag, {});
  s.End();
  // 17 one-byte instructions: only the first starts before the last 16 bytes of code.
  EXPECT_EQ(Listing(s.File()), "(script 5)\n\n(preload text)\n\n(procedure proc_" + Hex4(body) +
                                   "\n\t\t    ret\n)\n\n(return)");
}

TEST_F(Walk, ProcedureScanLeavesTheLastSixteenBytesOfCodeAlone) {
  for (int rets : {16, 17, 18, 20}) {
    ScriptBuilder s;
    const uint16_t body = s.Code(Rets(rets));
    s.End();
    const std::string listing = Listing(s.File());
    const int expected = rets > 16 ? rets - 16 : 0;
    EXPECT_EQ(CountOf(listing, "(procedure "), static_cast<size_t>(expected)) << rets;
    for (int i = 0; i < expected; ++i)
      EXPECT_NE(listing.find("proc_" + Hex4(static_cast<uint16_t>(body + i))), std::string::npos);
  }
}

TEST_F(Walk, ExportEntriesNamingAProcedureComeBeforeIt) {
  ScriptBuilder s;
  // The public block comes first so that its entries can name the code that follows it.
  const uint16_t publicBody = s.Public({0, 0, 0, 0});
  const uint16_t first = s.Code(Rets(18));
  const uint16_t second = static_cast<uint16_t>(first + 1);
  s.Patch(static_cast<uint16_t>(publicBody + 2), first);      // entry 0
  s.Patch(static_cast<uint16_t>(publicBody + 2 + 6), first);  // entry 3
  s.Patch(static_cast<uint16_t>(publicBody + 2 + 2), 0x7777); // entry 1 names nothing
  s.End();
  const std::string listing = Listing(s.File());
  EXPECT_NE(listing.find("\n//EXPORTED Procedure #0\n//EXPORTED Procedure #3\n(procedure proc_" +
                         Hex4(first) + "\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find(")\n\n(procedure proc_" + Hex4(second) + "\n"), std::string::npos)
      << listing;
  EXPECT_EQ(CountOf(listing, "//EXPORTED"), 2u);
}

TEST_F(Walk, ScanCoversTwoCodeBlocksAndSkipsTheStringsBetween) {
  ScriptBuilder s;
  const uint16_t a = s.Code(Rets(1));
  s.Strings({"hello", "world"});
  const uint16_t b = s.Code(Rets(17));
  s.End();
  const std::string listing = Listing(s.File());
  EXPECT_EQ(CountOf(listing, "(procedure "), 2u) << listing;
  const size_t pa = listing.find("(procedure proc_" + Hex4(a) + "\n");
  const size_t pb = listing.find("(procedure proc_" + Hex4(b) + "\n");
  ASSERT_NE(pa, std::string::npos) << listing;
  ASSERT_NE(pb, std::string::npos) << listing;
  EXPECT_LT(listing.find("(string"), pa);
  EXPECT_LT(pa, pb);
}

TEST_F(Walk, UnknownBlockTypeIsSkippedFirstAndEndsTheSecondPass) {
  // 11 is the first type past the last known one.
  for (uint16_t type : {11, 12, 0xFFFF}) {
    SCOPED_TRACE(type);
    ScriptBuilder s;
    s.Class(ObjectSpec{"FirstClass", 0, 0xFFFF, {}, {}, {}, 0x1234});
    s.Block(type, {1, 2, 3, 4});
    s.Class(ObjectSpec{"SecondClass", 1, 0xFFFF, {}, {}, {}, 0x1234});
    s.Block(testkit::kTextflag, {});  // a first-pass section after the unknown block
    s.End();
    const std::string listing = Listing(s.File());
    const std::string error = "\nERROR: Segment<TOTAL_SEGMENTS: " + std::to_string(type);
    ASSERT_GE(listing.size(), error.size());
    EXPECT_EQ(listing.substr(listing.size() - error.size()), error) << listing;
    EXPECT_EQ(listing.rfind("(script 5)\n\n(preload text)\n\n(class ", 0), 0u) << listing;
    EXPECT_NE(listing.find("FirstClass"), std::string::npos);
    EXPECT_EQ(listing.find("SecondClass"), std::string::npos);
    EXPECT_EQ(listing.find("(return)"), std::string::npos);
  }
}

TEST_F(Walk, BlockSizesThatDoNotMoveTheWalkOnEndIt) {
  // A size word of 0 leads back to the block itself; a large one wraps round before it.
  for (uint16_t sizeWord : {0x0000, 0xFFFC, 0xFFFE}) {
    ScriptBuilder s;
    s.Block(testkit::kTextflag, {});
    s.BlockWithSize(testkit::kStrings, sizeWord, {'a', 0});
    s.Code(Rets(20));
    s.End();
    EXPECT_EQ(Listing(s.File()), "(script 5)\n\n(preload text)\n\n") << sizeWord;
  }
}

TEST_F(Walk, DataEndingWithoutEndBlockHasNoReturn) {
  ScriptBuilder s;
  s.Code(Rets(20));
  s.Block(testkit::kTextflag, {});
  EXPECT_EQ(Listing(s.File()), "(script 5)\n\n(preload text)\n\n");
}

TEST_F(Walk, ShortAndOverlongScriptFiles) {
  // The data size is the file length minus 2; past 65,535 bytes of data nothing can be
  // addressed, so the first 65,535 are listed with a warning, never a wrapped remainder.
  ScriptBuilder twoMarks;
  twoMarks.Block(testkit::kTextflag, {});
  twoMarks.Block(testkit::kTextflag, {});
  twoMarks.End();
  const auto sized = [&](size_t size) {
    Bytes file = twoMarks.File();
    file.resize(size, 0);
    return file;
  };
  const std::string whole = "(script 5)\n\n(preload text)\n\n(preload text)\n\n(return)";
  const std::string warning = "** Warning: " + dir.PathOf("script.005") +
                              " is longer than 65537 bytes; only its first 65537 are listed!";
  const struct {
    const char* what;
    Bytes file;
    std::string listing;
    bool warned;
  } cases[] = {
      {"empty", {}, "(script 5)\n\n", false},
      {"one byte", {0x82}, "(script 5)\n\n", false},
      {"header only", {0x82, 0x00}, "(script 5)\n\n", false},
      {"65537 bytes", sized(65537), whole, false},
      {"65538 bytes", sized(65538), whole, true},
      {"70000 bytes", sized(70000), whole, true},
  };
  for (const auto& c : cases) {
    dir.Put("script.005", c.file);
    const RunResult result = RunGame();
    EXPECT_EQ(result.outcome, roCompleted);
    EXPECT_EQ(result.messages, c.warned ? std::vector<std::string>{warning} : std::vector<std::string>{})
        << c.what;
    EXPECT_EQ(dir.Read("005.sca"), c.listing) << c.what;
  }
}

TEST_F(Walk, ListingThatCannotBeCreatedIsReportedAndTheRunGoesOn) {
  ScriptBuilder s;
  s.End();
  dir.Put("script.005", s.File());
  dir.Put("script.004", s.File());
  std::filesystem::create_directory(dir.PathOf("005.sca"));
  const RunResult result = RunGame();
  EXPECT_EQ(result.outcome, roCompleted);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0],
            "** Error: Unable To Open Output File: " + dir.PathOf("005.sca") + ".sc!");
  EXPECT_EQ(dir.Read("004.sca"), "(script 4)\n\n(return)");
}

TEST_F(Walk, ListingThatCannotBeWrittenIsReportedAndTheRunGoesOn) {
  ScriptBuilder s;
  s.Code(Rets(40));
  s.End();
  dir.Put("script.005", s.File());
  dir.Put("script.004", s.File());
  TRunState state;
  FailWritesTo(state, dir.PathOf("005.sca"));
  const RunResult result = test::Run(state, dir.Path(), dir.Path());
  EXPECT_EQ(result.outcome, roCompleted);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0], "** Error: Unable to write file " + dir.PathOf("005.sca") + "!");
  EXPECT_EQ(dir.Read("004.sca").rfind("(script 4)\n\n(procedure ", 0), 0u);
}

TEST_F(Walk, ARunOverLongerListingsOfAnEarlierRunLeavesNoneOfTheirBytes) {
  ScriptBuilder s;
  s.Code(Rets(3));
  s.End();
  dir.Put("script.005", s.File());
  ASSERT_EQ(RunGame().outcome, roCompleted);
  const auto fresh = dir.Files();
  // Every listing grows a tail, as if an earlier run had listed more; the game's own files
  // stay as they are.
  size_t listings = 0;
  for (const auto& [name, text] : fresh) {
    const std::string lower = LowerAscii(name);
    if (lower.rfind("script.", 0) == 0 || lower.rfind("vocab.", 0) == 0) continue;
    Bytes longer(text.begin(), text.end());
    longer.resize(longer.size() + 70000, 'x');
    dir.Put(name, longer);
    ++listings;
  }
  ASSERT_GE(listings, 2u);  // the script's and the vocabulary's
  const RunResult again = RunGame();
  EXPECT_TRUE(again.messages.empty());
  EXPECT_EQ(dir.Files(), fresh);
}

TEST_F(Walk, MissingScriptNumbersLeaveNoListingAndNoMessage) {
  ScriptBuilder s;
  s.End();
  dir.Put("script.012", s.File());
  dir.Put("SCRIPT.014", s.File());  // found by the lookup that ignores case
  std::filesystem::create_directory(dir.PathOf("script.015"));  // a folder is no script file
  const RunResult result = RunGame();
  // Only the folder is named, being no file.
  EXPECT_EQ(result.messages, std::vector<std::string>{"** Warning: " + dir.PathOf("script.015") +
                                                      " is not a regular file; it is passed over!"});
  EXPECT_EQ(dir.Read("012.sca"), "(script 12)\n\n(return)");
  EXPECT_EQ(dir.Read("014.sca"), "(script 14)\n\n(return)");
  EXPECT_FALSE(dir.Exists("011.sca"));
  EXPECT_FALSE(dir.Exists("013.sca"));
  EXPECT_FALSE(dir.Exists("015.sca"));
}

TEST_F(Walk, NothingOfOneScriptCarriesOverToTheNext) {
  // Script 6, listed first, has a label target, export entries and local variables at
  // offsets where script 5 has plain code.
  ScriptBuilder six;
  six.Code(Asm().Op("jmp", {testkit::Absolute{6}}).Op("ret").Raw(Bytes(20, 0x48)));
  six.Public({4, 5, 6, 7});
  six.Locals({1, 2});
  six.End();
  dir.Put("script.006", six.File());

  ScriptBuilder five;
  five.Code(Rets(20));
  five.Block(testkit::kLocal, {});  // an empty local block gives no local section
  five.End();
  std::string expected = "(script 5)\n\n";
  for (const char* at : {"0004", "0005", "0006", "0007"})
    expected += std::string("(procedure proc_") + at + "\n\t\t    ret\n)\n\n";
  EXPECT_EQ(Listing(five.File()), expected + "(return)");
  const std::string first = dir.Read("006.sca");
  EXPECT_NE(first.find("//EXPORTED"), std::string::npos);
  EXPECT_NE(first.find("code_0006"), std::string::npos);
  EXPECT_NE(first.find("(local"), std::string::npos);
}

TEST_F(Walk, MalformedScriptsNeverStopTheRun) {
  // Blocks of every type with sizes too small for their header, sizes that run past the
  // data, and bodies of arbitrary bytes. A fixed seed keeps the files the same every run.
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  const int kScripts = 300;
  for (int n = 0; n < kScripts; ++n) {
    ScriptBuilder s;
    const uint32_t blocks = 1 + next(6);
    for (uint32_t b = 0; b < blocks; ++b) {
      Bytes body(next(64));
      for (uint8_t& byte : body) byte = static_cast<uint8_t>(next(256));
      const auto type = static_cast<uint16_t>(next(13));
      uint16_t size = static_cast<uint16_t>(body.size() + 4);
      switch (next(4)) {
        case 0: size = static_cast<uint16_t>(next(4)); break;   // 0 to 3
        case 1: size = static_cast<uint16_t>(size + next(200)); break;  // past the data
        default: break;
      }
      s.BlockWithSize(type, size, body);
    }
    if (next(2)) s.End();
    char name[16];
    std::snprintf(name, sizeof name, "script.%03d", n);
    dir.Put(name, s.File());
  }
  const RunResult result = RunGame();
  EXPECT_EQ(result.outcome, roCompleted);
  for (int n = 0; n < kScripts; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.sca", n);
    EXPECT_EQ(dir.Read(name).rfind("(script " + std::to_string(n) + ")\n\n", 0), 0u) << n;
  }
}

}  // namespace
}  // namespace vl::test
