// The run driver: directory checks, the vocabulary chain, the walk over script numbers,
// status texts, the separator trims and what one run leaves to the next.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.hpp"
#include "support/game_dir.hpp"

namespace vl::test {
namespace {

using testkit::Asm;
using testkit::ScriptBuilder;

// The second message of a run whose vocabulary chain fails; the first names the file that could
// not be opened.
const std::string kMissingFiles = "The game is missing files! Cannot disassemble!";

// A script with nothing in it but its end. The tests below expect its whole listing to be "(script
// N)" followed by "(return)", so a lost or cut listing shows at once.
Bytes EndOnly() {
  ScriptBuilder s;
  s.End();
  return s.File();
}

// The platform's separator as a string, so that it can be repeated and joined to paths with +.
std::string Sep() { return std::string(1, platform::kSeparator); }

TEST(RunDriver, DirectoryChecks) {
  GameDir dir;
  // The folder holds a full set of vocabularies, so a refusal can only come from the directory
  // checks and not from the vocabulary chain.
  VocabSet{}.WriteTo(dir);
  const std::string missing = dir.PathOf("missing");
  const struct {
    std::string game, output, message;
  } cases[] = {
      // An empty field: two blanks between "Directory" and "does".
      {"", dir.Path(), "** Error: Directory  does not exist!"},
      {missing, missing + "2", "** Error: Directory " + missing + " does not exist!"},
      {dir.Path(), missing, "** Error: Directory " + missing + " does not exist!"},
      {dir.Path(), "", "** Error: Directory  does not exist!"},
      // A file is no directory.
      {dir.PathOf("VOCAB.997"), dir.Path(), "** Error: Directory " + dir.PathOf("VOCAB.997") + " does not exist!"},
  };
  for (const auto& c : cases) {
    const RunResult r = test::Run(c.game, c.output);
    EXPECT_EQ(r.outcome, roDirectoryMissing);
    // Exactly one message per row shows that the first failed check ends the run. In the second
    // row both folders are absent, yet only the game folder is named, so that one is checked
    // first.
    EXPECT_EQ(r.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(r.statuses.empty());
  }
  // Several rows name this folder as the output. A vocabulary listing in it would mean that the
  // chain had started in spite of a failed check.
  EXPECT_FALSE(dir.Exists("vocab000.txt"));
}

TEST(RunDriver, ChainStopsAtTheFirstFailingStep) {
  const char* files[] = {"VOCAB.000", "VOCAB.996", "VOCAB.997", "VOCAB.999"};
  const char* listings[] = {"vocab000.txt", "vocab996.txt", "vocab997.txt", "vocab999.txt"};
  // A new folder for each round keeps listings of an earlier round from being taken for those of
  // this one.
  for (int missing = 0; missing < 4; ++missing) {
    GameDir dir;
    VocabSet{}.WriteTo(dir);
    // A script that could be listed, so that the absence of 003.sca further down proves the walk
    // over the scripts never began.
    dir.Put("script.003", EndOnly());
    std::filesystem::remove(dir.PathOf(files[missing]));
    TRunState state;
    const RunResult r = test::Run(state, dir.Path(), dir.Path());
    EXPECT_EQ(r.outcome, roFilesMissing);
    EXPECT_EQ(r.messages, (std::vector<std::string>{std::string("** Error: Unable to open file '") +
                                                     files[missing] + "' for reading!",
                                                 kMissingFiles}));
    EXPECT_TRUE(r.statuses.empty());
    // The steps before the failing one have already written their listings, and those stay. With
    // VOCAB.997 removed (missing = 2), vocab000.txt and vocab996.txt exist while vocab997.txt and
    // vocab999.txt do not.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dir.Exists(listings[i]), i < missing) << missing << i;
    EXPECT_FALSE(dir.Exists("003.sca"));
    // Every table is released after the run.
    EXPECT_TRUE(state.Vocab.words.empty());
    EXPECT_TRUE(state.Vocab.classes.empty());
    EXPECT_TRUE(state.Vocab.selectors.empty());
    EXPECT_TRUE(state.Vocab.kernels.empty());
  }
}

TEST(RunDriver, LatestGenerationNeverOpensTheWordList) {
  GameDir dir;
  VocabSet{}.WriteTo(dir);
  dir.Put("VOCAB.000", {0x12, 0x34});  // would fail the header check if it were read
  dir.Put("VOCAB.999", testkit::KernelFileSci1({"Load", "UnLoad"}));
  const RunResult r = test::Run(dir.Path(), dir.Path(), svSci1);
  EXPECT_EQ(r.outcome, roCompleted);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_FALSE(dir.Exists("vocab000.txt"));
  EXPECT_TRUE(dir.Exists("vocab996.txt"));
  EXPECT_NE(dir.Read("vocab999.txt").find("Total Kernels: 2\r\n"), std::string::npos);

  // The same folder under the earlier generation: the damaged word list now stops the run, which
  // proves that the run above passed because it did not open the file, not because the file is
  // acceptable.
  const RunResult sci0 = test::Run(dir.Path(), dir.Path(), svSci0);
  EXPECT_EQ(sci0.outcome, roFilesMissing);
  EXPECT_EQ(sci0.messages.front(), "** Error: File 'VOCAB.000' is not a Vocab file!");
}

TEST(RunDriver, StatusesFollowEveryScriptNumberAndTheChainsEnd) {
  GameDir dir;
  VocabSet{}.WriteTo(dir);
  const RunResult r = test::Run(dir.Path(), dir.Path());
  EXPECT_EQ(r.outcome, roCompleted);
  EXPECT_TRUE(r.messages.empty());
  // One status for each number from 999 down to 0, plus the closing one: 1000 + 1. The folder has
  // no scripts at all, so a number gets its status whether or not its file exists, and an absent
  // script gives no message.
  ASSERT_EQ(r.statuses.size(), 1001u);
  // The walk goes downwards, so script n has its status at index 999 - n: script.999 at 0 and
  // script.000 at 999.
  for (int n = 999; n >= 0; --n) {
    char name[16];
    std::snprintf(name, sizeof name, "script.%03d", n);
    EXPECT_EQ(r.statuses[static_cast<size_t>(999 - n)], "Disassembling: " + dir.PathOf(name));
  }
  EXPECT_EQ(r.statuses.back(), "Disassembly completed!");
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_NE(entry.path().extension(), ".sca");
}

TEST(RunDriver, TrailingSeparatorsAreTrimmedOncePerScriptNumber) {
  GameDir game;
  GameDir out;
  VocabSet vocab;
  vocab.classScripts = {500};  // missing: its warning shows the untrimmed game directory
  vocab.WriteTo(game);
  // The two highest numbers are the first two steps of the walk, the ones at which there is still
  // a separator to trim.
  for (const char* name : {"script.999", "script.998"}) game.Put(name, EndOnly());
  // Folders where the two listings go make their paths visible in the messages.
  std::filesystem::create_directory(out.PathOf("999.sca"));
  std::filesystem::create_directory(out.PathOf("998.sca"));

  TRunState state;
  const std::string s = Sep();
  // Both paths end in two separators, and joining a file name adds one more. The class script is
  // looked up before any trim and shows three; script 999 comes after one trim and shows two;
  // script 998 comes after the second and shows one.
  const RunResult r = test::Run(state, game.Path() + s + s, out.Path() + s + s);
  EXPECT_EQ(r.outcome, roCompleted);
  EXPECT_EQ(r.messages,
            (std::vector<std::string>{
                "** Warning: Unable to open file " + game.Path() + s + s + s + "script.500 for reading!",
                "** Error: Unable To Open Output File: " + out.Path() + s + s + "999.sca.sc!",
                "** Error: Unable To Open Output File: " + out.Path() + s + "998.sca.sc!"}));
  EXPECT_EQ(r.statuses[0], "Disassembling: " + game.Path() + s + s + "script.999");
  EXPECT_EQ(r.statuses[1], "Disassembling: " + game.Path() + s + "script.998");
  // Nothing is left to trim by now, so the path stays the same from here on.
  EXPECT_EQ(r.statuses[2], "Disassembling: " + game.Path() + s + "script.997");
  // The trimmed texts stay until the next run.
  EXPECT_EQ(state.GameDirectory, game.Path());
  EXPECT_EQ(state.OutputDirectory, out.Path());
}

TEST(RunDriver, OneTrailingSeparatorGivesSingleSeparatorsForScripts) {
  GameDir dir;
  VocabSet{}.WriteTo(dir);
  dir.Put("script.010", EndOnly());
  const RunResult r = test::Run(dir.Path() + Sep(), dir.Path() + Sep());
  EXPECT_EQ(r.outcome, roCompleted);
  // The single separator is trimmed before the first status, so even script 999 has only the one
  // that joining adds.
  EXPECT_EQ(r.statuses[0], "Disassembling: " + dir.PathOf("script.999"));
  EXPECT_EQ(dir.Read("010.sca"), "(script 10)\n\n(return)");
}

TEST(RunDriver, ScriptZeroIsListedLast) {
  GameDir dir;
  VocabSet{}.WriteTo(dir);
  for (const char* name : {"script.000", "script.001", "script.500"}) dir.Put(name, EndOnly());
  TRunState state;
  // Set by the hook when it meets the status of script 0. Without it, a status text that never
  // matched would skip the checks inside and the test would still pass.
  bool checked = false;
  state.OnStatus = [&](const std::string& status) {
    // This status comes before script 0's listing is written, which makes it the moment to look:
    // the other listings must be there already and 000.sca must not.
    if (status != "Disassembling: " + dir.PathOf("script.000")) return;
    checked = true;
    EXPECT_TRUE(dir.Exists("001.sca"));
    EXPECT_TRUE(dir.Exists("500.sca"));
    EXPECT_FALSE(dir.Exists("000.sca"));
  };
  EXPECT_EQ(state.RunDisassembly(dir.Path(), dir.Path()), roCompleted);
  EXPECT_TRUE(checked);
  EXPECT_EQ(dir.Read("000.sca"), "(script 0)\n\n(return)");
}

TEST(RunDriver, NothingOfOneRunIsSeenByTheNext) {
  GameDir dir;
  VocabSet{}.WriteTo(dir);
  dir.Put("VOCAB.999", testkit::KernelFileSci1({"Load"}));  // readable by both layouts
  ScriptBuilder zero;
  // Six locals in script 0 give the globals 0 to 5, so global 3, used by script 1, lies within
  // them.
  zero.Locals({0, 0, 0, 0, 0, 0});
  zero.End();
  dir.Put("script.000", zero.File());
  ScriptBuilder user;  // uses global 3
  user.Code(Asm().Op("lag", {3}).Op("ret").Raw(Bytes(16, 0)));
  user.End();
  dir.Put("script.001", user.File());

  TRunState state;
  state.SetVersion(svSci0);
  RunResult r = test::Run(state, dir.Path(), dir.Path());
  ASSERT_EQ(r.outcome, roCompleted);
  // Each run writes 000.sca over the last one, so its text has to be read before the next run
  // starts.
  const std::string withUse = dir.Read("000.sca");

  // The same game without the user of global 3, once after the run above and once alone.
  std::filesystem::remove(dir.PathOf("script.001"));
  // The same state goes on with another generation, so anything kept from the first run, be it the
  // use of global 3 or a table, could show in this listing.
  state.SetVersion(svSci1);
  r = test::Run(state, dir.Path(), dir.Path());
  ASSERT_EQ(r.outcome, roCompleted);
  const std::string afterFirstRun = dir.Read("000.sca");
  ASSERT_EQ(test::Run(dir.Path(), dir.Path(), svSci1).outcome, roCompleted);
  const std::string alone = dir.Read("000.sca");

  // Guards the comparison below: if the listings did not differ here, their being equal there
  // would prove nothing.
  EXPECT_NE(withUse, alone);  // the use of global 3 shows in script 0's listing
  EXPECT_EQ(afterFirstRun, alone);
  // Every table is empty again after the run.
  EXPECT_TRUE(state.Vocab.words.empty());
  EXPECT_TRUE(state.Vocab.kernels.empty());
}

// A listing whose sink fails is lost, and counted, once: the scripts after it are written
// through the same writer (with one job, one writer serves every script) and arrive whole,
// and the next run of the same state starts counting from zero.
TEST(RunDriver, ALostListingIsCountedOnceAndOnlyInItsOwnRun) {
  struct TFailingSink : TOutputSink {
    // Only the write reports the failure while the close succeeds, so the loss has to be
    // remembered from the write until the listing is finished.
    bool Write(std::string_view) override { return false; }
    bool Close() override { return true; }
  };
  GameDir game;
  VocabSet{}.WriteTo(game);
  // The walk goes downwards, so script 5, whose sink fails, comes first and the other two follow
  // it.
  for (const char* name : {"script.005", "script.004", "script.003"}) game.Put(name, EndOnly());
  for (const unsigned jobs : {1u, 2u}) {
    SCOPED_TRACE(jobs);
    GameDir out;
    TRunState state;
    state.Jobs = jobs;
    // The factory below reads this by reference, so clearing it between the runs gives script 5 a
    // real file without touching the state.
    bool failing = true;
    state.OpenOutput = [&](const std::string& path, std::string* refusal) -> std::unique_ptr<TOutputSink> {
      if (failing && path == out.PathOf("005.sca")) return std::make_unique<TFailingSink>();
      return platform::CreateFileOutput(path, refusal);
    };
    RunResult r = test::Run(state, game.Path(), out.Path());
    // A lost listing does not end the run: the outcome is still completed, and the loss shows only
    // in the message and in the count.
    EXPECT_EQ(r.outcome, roCompleted);
    EXPECT_EQ(r.messages, std::vector<std::string>{"** Error: Unable to write file " + out.PathOf("005.sca") + "!"});
    EXPECT_EQ(state.ListingFailures(), 1u);
    EXPECT_EQ(out.Read("004.sca"), "(script 4)\n\n(return)");
    EXPECT_EQ(out.Read("003.sca"), "(script 3)\n\n(return)");

    failing = false;
    r = test::Run(state, game.Path(), out.Path());
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(state.ListingFailures(), 0u);
    EXPECT_EQ(out.Read("005.sca"), "(script 5)\n\n(return)");
  }
}

TEST(RunDriver, EveryRunSeesTheFolderAsItIsThen) {
  GameDir dir;
  VocabSet{}.WriteTo(dir);
  const auto withString = [](const std::string& text) {
    ScriptBuilder s;
    s.Strings({text});
    s.End();
    return s.File();
  };
  TRunState state;
  dir.Put("SCRIPT.005", withString("first"));
  ASSERT_EQ(test::Run(state, dir.Path(), dir.Path()).outcome, roCompleted);
  // Confirms that the first run found the script under its upper-case name, so there was something
  // the second run could wrongly keep.
  EXPECT_NE(dir.Read("005.sca").find("\"first\""), std::string::npos);

  // The same script number under another letter case, with other contents.
  std::filesystem::remove(dir.PathOf("SCRIPT.005"));
  dir.Put("script.005", withString("second"));
  ASSERT_EQ(test::Run(state, dir.Path(), dir.Path()).outcome, roCompleted);
  EXPECT_NE(dir.Read("005.sca").find("\"second\""), std::string::npos) << dir.Read("005.sca");
}

}  // namespace
}  // namespace vl::test
