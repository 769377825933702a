// The command line: arguments, exit codes, what goes to standard error, and the built
// program run as a process.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "app/cli/cli.hpp"
#include "cli_runner.hpp"
#include "support/game_dir.hpp"

namespace vl::test {
namespace {

using testkit::ScriptBuilder;

// A game whose script 5 is laid out for the earliest generation: offset 0 holds an end
// word, so the other generations list nothing of it but "(return)".
struct CliGame : ::testing::Test {
  GameDir dir;
  void SetUp() override {
    VocabSet{}.WriteTo(dir);
    ScriptBuilder s(/*early=*/true);
    s.Block(testkit::kTextflag, {});
    s.End();
    dir.Put("script.005", s.File());
  }
};

TEST_F(CliGame, CompletedRunIsSilentAndExitsZero) {
  const Outcome o = Cli({dir.Path()});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");  // not a terminal: no progress line
  EXPECT_EQ(dir.Read("005.sca"), "(script 5)\n\n(return)");
}

TEST_F(CliGame, OutputFolderOption) {
  GameDir out;
  for (const char* flag : {"-o", "--output"}) {
    const Outcome o = Cli({dir.Path(), flag, out.Path()});
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(out.Exists("005.sca"));
    EXPECT_TRUE(out.Exists("vocab997.txt"));
    EXPECT_FALSE(dir.Exists("005.sca"));
    std::filesystem::remove(out.PathOf("005.sca"));
  }
}

TEST_F(CliGame, GenerationNamesAndCaptions) {
  dir.Put("VOCAB.000", {0x00, 0x00});  // only the latest generation does not read it
  dir.Put("VOCAB.999", testkit::KernelFileSci1({"Load"}));
  const struct {
    const char* value;
    int code;
    const char* listing;  // nullptr: none written
  } cases[] = {
      {"early-sci0", 1, nullptr}, {"<= 0.000.343", 1, nullptr},
      {"sci0", 1, nullptr},       {"0.000.343+", 1, nullptr},
      {"sci1", 0, "(script 5)\n\n(return)"},
      {"1.000.000+", 0, "(script 5)\n\n(return)"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir.PathOf("005.sca"));
    const Outcome o = Cli({"-g", c.value, dir.Path()});
    EXPECT_EQ(o.code, c.code) << c.value;
    if (c.listing) EXPECT_EQ(dir.Read("005.sca"), c.listing) << c.value;
    else EXPECT_FALSE(dir.Exists("005.sca")) << c.value;
  }
  // With a readable word list the earliest generation walks from offset 2.
  VocabSet{}.WriteTo(dir);
  for (const char* value : {"early-sci0", "<= 0.000.343"}) {
    EXPECT_EQ(Cli({"--generation", value, dir.Path()}).code, 0);
    EXPECT_EQ(dir.Read("005.sca"), "(script 5)\n\n(preload text)\n\n(return)") << value;
  }
  EXPECT_EQ(Cli({"-g", "0.000.343+", dir.Path()}).code, 0);
  EXPECT_EQ(dir.Read("005.sca"), "(script 5)\n\n(return)");
}

TEST_F(CliGame, MessagesGoToStandardErrorOnePerLine) {
  std::filesystem::remove(dir.PathOf("VOCAB.997"));
  Outcome o = Cli({dir.Path()});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "** Error: Unable to open file 'VOCAB.997' for reading!\n"
            "The game is missing files! Cannot disassemble!\n");

  for (const char* quiet : {"-q", "--quiet"}) {
    o = Cli({quiet, dir.Path()});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "");
  }

  o = Cli({dir.PathOf("nowhere")});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "** Error: Directory " + dir.PathOf("nowhere") + " does not exist!\n");
  o = Cli({dir.Path(), "-o", dir.PathOf("nowhere")});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "** Error: Directory " + dir.PathOf("nowhere") + " does not exist!\n");
  o = Cli({dir.Path(), "-o", ""});  // an empty folder text is no folder
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "** Error: Directory  does not exist!\n");
}

TEST_F(CliGame, ProgressLineOnlyOnATerminal) {
  const Outcome o = Cli({dir.Path()}, /*terminal=*/true);
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.err.find("Disassembling: " + dir.PathOf("script.000")), std::string::npos);
  EXPECT_NE(o.err.find("Disassembly completed!"), std::string::npos);
  ASSERT_FALSE(o.err.empty());
  EXPECT_EQ(o.err.back(), '\n');
  EXPECT_EQ(Cli({"--quiet", dir.Path()}, true).err, "");
}

TEST(Cli, UsageErrorsExitWith64) {
  GameDir dir;
  const std::vector<std::vector<std::string>> cases = {
      {},                                    // no game folder
      {"--frobnicate", dir.Path()},          // unknown option
      {"-g", "sci2", dir.Path()},            // unknown generation
      {"-o"},                                // option without value
      {dir.Path(), "another"},               // one folder only
  };
  for (const auto& args : cases) {
    const Outcome o = Cli(args);
    EXPECT_EQ(o.code, kExitUsage) << (args.empty() ? "" : args[0]);
    EXPECT_FALSE(o.err.empty());
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.back(), '\n');
  }
}

TEST(Cli, HelpAndVersionExitZero) {
  for (const char* flag : {"--help", "-h"}) {
    const Outcome o = Cli({flag});
    EXPECT_EQ(o.code, 0);
    EXPECT_NE(o.out.find("GAME_DIR"), std::string::npos);
    EXPECT_NE(o.out.find("0.000.343+"), std::string::npos);
    EXPECT_EQ(o.err, "");
  }
  const Outcome v = Cli({"--version"});
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.out.rfind("vesperline ", 0), 0u);
  EXPECT_EQ(v.err, "");
}

// The built program, as a shell or a script would run it.
TEST_F(CliGame, BuiltProgramRunsAsAProcess) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto program = self.parent_path().parent_path() / "src" / "vesperline";
  if (ec || !std::filesystem::exists(program)) GTEST_SKIP() << "vesperline not built next to the tests";
  const auto run = [&](const std::string& args) {
    const std::string errFile = dir.PathOf("stderr.txt");
    const std::string command = "'" + program.string() + "' " + args + " 2>'" + errFile + "' >/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    return std::make_pair(WEXITSTATUS(status), dir.Read("stderr.txt"));
  };
  auto [code, err] = run("'" + dir.Path() + "'");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(dir.Read("005.sca"), "(script 5)\n\n(return)");

  std::filesystem::remove(dir.PathOf("VOCAB.996"));
  std::tie(code, err) = run("-g sci1 '" + dir.Path() + "'");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, "** Error: Unable to open file 'VOCAB.996' for reading!\n"
                 "The game is missing files! Cannot disassemble!\n");
  EXPECT_EQ(run("--no-such-option").first, 64);
  EXPECT_EQ(run("--version").first, 0);
}

}  // namespace
}  // namespace vl::test
