// The command line: arguments, exit codes, what goes to standard error, and the built
// program run as a process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include "app/cli/cli.hpp"
#include "app/version.hpp"
#include "platform/paths.hpp"
#include "cli_runner.hpp"
#include "support/game_dir.hpp"

namespace vl::test {
namespace {

using testkit::ScriptBuilder;

// A game whose script 5 is laid out for the earliest generation: offset 0 holds an end
// word, so the other generations list nothing of it but "(return)". Left to decide, the
// command line finds it early.
struct CliGame : ::testing::Test {
  // Holds the game and, in runs without -o, receives the listings too.
  GameDir dir;
  void SetUp() override {
    VocabSet{}.WriteTo(dir);
    ScriptBuilder s(/*early=*/true);
    s.Block(testkit::kTextflag, {});
    s.End();
    dir.Put("script.005", s.File());
  }
};

// The whole of standard error for a successful detecting run over the CliGame files. Tests compare
// it exactly, or put the expected error lines after it.
const std::string kDetectedEarly =
    "vesperline: detected <= 0.000.343 (VOCAB.000 present; VOCAB.999 counted table; blocks at "
    "offset 2)\n";

// Naming the generation leaves out the detection line, so standard error must be empty. "sci0"
// walks the blocks from offset 0, meets the end word there and lists no "(preload text)".
TEST_F(CliGame, CompletedRunIsSilentAndExitsZero) {
  const Outcome o = Cli({"-g", "sci0", dir.Path()});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");  // not a terminal: no progress line
  EXPECT_EQ(dir.Read("005.sca"), "(script 5)\n\n(return)");
}

TEST_F(CliGame, DefaultRunSaysWhatItDetected) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{dir.Path()}, {"-g", "auto", dir.Path()}}) {
    // Each round has to write its own listing. With the file of the round before still there, the
    // read below could pass on old text.
    std::filesystem::remove(dir.PathOf("005.sca"));
    const Outcome o = Cli(args);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, kDetectedEarly);
    EXPECT_EQ(dir.Read("005.sca"), "(script 5)\n\n(preload text)\n\n(return)");
  }
  // -q drops the detection line as well, not just errors.
  EXPECT_EQ(Cli({"-q", dir.Path()}).err, "");
}

// --detect prints on standard output what a run would decide, and writes nothing.
TEST(Cli, DetectPrintsTheDecisionAndWritesNothing) {
  // Each case gives the files of a game and the line expected for it, without the "vesperline: "
  // prefix and the line end that the comparison adds. The last case has no files at all, so its
  // line names the fallback taken for each setting that lacked evidence.
  const struct {
    const char* name;
    GameFiles files;
    std::string line;
  } cases[] = {
      {"0.000.343+", GenerationGame(SettingsOf(svSci0)),
       "detected 0.000.343+ (VOCAB.000 present; VOCAB.999 counted table; blocks at offset 0)"},
      {"<= 0.000.343", GenerationGame(SettingsOf(svEarlySci0)),
       "detected <= 0.000.343 (VOCAB.000 present; VOCAB.999 counted table; blocks at offset 2)"},
      {"1.000.000+", GenerationGame(SettingsOf(svSci1)),
       "detected 1.000.000+ (VOCAB.000 absent; VOCAB.999 zero-ended list; blocks at offset 0)"},
      {"SCI1 era", GenerationGame({false, true, false}),
       "detected no single generation (VOCAB.000 absent; VOCAB.999 counted table; blocks at offset 0)"},
      {"later parser game", GenerationGame({.WordListInVocab900 = true}),
       "detected no single generation (word list VOCAB.900; VOCAB.999 counted table; blocks at offset 0)"},
      {"empty folder", {},
       "detected no single generation (VOCAB.000 absent; VOCAB.999 counted table, fallback: no "
       "VOCAB.999; blocks at offset 0, fallback: no scripts)"},
  };
  for (const auto& c : cases) {
    GameDir game, out;
    PutFiles(game, c.files);
    // Taken before the first call, so the comparison after the loop shows any file added, changed
    // or removed in the game folder by either call. The folder given with -o must stay empty as
    // well.
    const auto before = game.Files();
    // Whatever else is asked for: -q silences only standard error, -g is not looked at.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--detect", game.Path()},
          {"-q", "-g", "sci1", "--detect", game.Path(), "-o", out.Path()}}) {
      const Outcome o = Cli(args);
      EXPECT_EQ(o.code, 0) << c.name;
      EXPECT_EQ(o.out, "vesperline: " + c.line + "\n") << c.name;
      EXPECT_EQ(o.err, "") << c.name;
    }
    EXPECT_TRUE(game.Files() == before) << c.name;
    EXPECT_TRUE(out.Files().empty()) << c.name;
  }
  GameDir dir;
  // A missing folder is an error and not a decision: the code is 2, the text goes to standard
  // error and standard output stays empty, so a script reading the decision gets nothing.
  const Outcome o = Cli({"--detect", dir.PathOf("nowhere")});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "** Error: Directory " + dir.PathOf("nowhere") + " does not exist!\n");
  EXPECT_EQ(Cli({"-q", "--detect", dir.PathOf("nowhere")}).err, "");
}

// An unexpected failure (the game's source cannot be opened at all) ends with 70 and its
// text on standard error, in a run and in --detect alike; -q silences the text in both.
TEST(Cli, UnexpectedErrorsAreSilencedByQuiet) {
  GameDir game;
  // Passed to Cli as its prepare hook, which replaces the function that opens the game. The
  // exception therefore starts inside the run, and RunCommandLine has to turn it into an exit code
  // instead of letting it reach the test.
  auto failingSource = [](TRunState& run) {
    run.OpenGame = [](const std::string&) -> std::unique_ptr<TGameSource> {
      throw std::runtime_error("the source failed");
    };
  };
  for (const std::vector<std::string>& args : {std::vector<std::string>{game.Path()}, {"--detect", game.Path()}}) {
    std::vector<std::string> quiet = args;
    quiet.insert(quiet.begin(), "-q");
    // The second argument list is the same but for the leading -q, so the two outcomes may differ
    // in their text and not in their code.
    const Outcome loud = Cli(args, false, failingSource);
    EXPECT_EQ(loud.code, kExitInternal) << args[0];
    EXPECT_EQ(loud.err, "vesperline: the source failed\n") << args[0];
    const Outcome silent = Cli(quiet, false, failingSource);
    EXPECT_EQ(silent.code, kExitInternal) << args[0];
    EXPECT_EQ(silent.err, "") << args[0];
    EXPECT_EQ(silent.out, "") << args[0];
  }
}

TEST_F(CliGame, OutputFolderOption) {
  GameDir out;
  for (const char* flag : {"-o", "--output"}) {
    // The folder comes before the option here, while other tests put it last; both orders must be
    // accepted.
    const Outcome o = Cli({dir.Path(), flag, out.Path()});
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(out.Exists("005.sca"));
    EXPECT_TRUE(out.Exists("vocab997.txt"));
    // With an output folder given, the listing must not appear beside the game's files as it does
    // without one.
    EXPECT_FALSE(dir.Exists("005.sca"));
    // Lets the second spelling of the option prove that it writes the listing itself.
    std::filesystem::remove(out.PathOf("005.sca"));
  }
}

TEST_F(CliGame, GenerationNamesAndCaptions) {
  // These two bytes do not read as a word list, so the generations that need one end with 1 and
  // write no listing, while "sci1" completes.
  dir.Put("VOCAB.000", {0x00, 0x00});  // only the latest generation does not read it
  // The kernel table is in the form "sci1" reads, so the word list is what separates the cases
  // below.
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
    // Without this, a listing from an earlier case would make the check for "none written" fail.
    std::filesystem::remove(dir.PathOf("005.sca"));
    const Outcome o = Cli({"-g", c.value, dir.Path()});
    EXPECT_EQ(o.code, c.code) << c.value;
    if (c.listing) EXPECT_EQ(dir.Read("005.sca"), c.listing) << c.value;
    else EXPECT_FALSE(dir.Exists("005.sca")) << c.value;
  }
  // With a readable word list the earliest generation walks from offset 2.
  VocabSet{}.WriteTo(dir);
  // The short name and the caption must choose the same generation, here through the long form of
  // the option.
  for (const char* value : {"early-sci0", "<= 0.000.343"}) {
    EXPECT_EQ(Cli({"--generation", value, dir.Path()}).code, 0);
    EXPECT_EQ(dir.Read("005.sca"), "(script 5)\n\n(preload text)\n\n(return)") << value;
  }
  // The same files under the next generation lose "(preload text)" again, which also shows that
  // the listing was written anew over the earlier one.
  EXPECT_EQ(Cli({"-g", "0.000.343+", dir.Path()}).code, 0);
  EXPECT_EQ(dir.Read("005.sca"), "(script 5)\n\n(return)");
}

TEST_F(CliGame, MessagesGoToStandardErrorOnePerLine) {
  // Detection does not need this file, so its line still comes out first and the failure follows
  // when the run looks for its files.
  std::filesystem::remove(dir.PathOf("VOCAB.997"));
  Outcome o = Cli({dir.Path()});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            kDetectedEarly +
            "** Error: Unable to open file 'VOCAB.997' for reading!\n"
            "The game is missing files! Cannot disassemble!\n");

  // Quiet empties standard error but must leave the exit code at 1, which is then all a calling
  // script has to go by.
  for (const char* quiet : {"-q", "--quiet"}) {
    o = Cli({quiet, dir.Path()});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "");
  }

  // Code 2 stands for a missing folder, against 1 for missing game files. No detection line
  // precedes the message, so the folder is checked before anything is decided; the same holds for
  // a missing output folder below.
  o = Cli({dir.PathOf("nowhere")});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "** Error: Directory " + dir.PathOf("nowhere") + " does not exist!\n");
  o = Cli({dir.Path(), "-o", dir.PathOf("nowhere")});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "** Error: Directory " + dir.PathOf("nowhere") + " does not exist!\n");
  // The message has two spaces in a row because the empty name stands between them.
  o = Cli({dir.Path(), "-o", ""});  // an empty folder text is no folder
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "** Error: Directory  does not exist!\n");
}

TEST_F(CliGame, ProgressLineOnlyOnATerminal) {
  // Cli passes this flag straight to RunCommandLine, so the progress text can be tested although
  // the stream is a temporary file.
  const Outcome o = Cli({dir.Path()}, /*terminal=*/true);
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.err.find("Disassembling: " + dir.PathOf("script.000")), std::string::npos);
  EXPECT_NE(o.err.find("Disassembly completed!"), std::string::npos);
  ASSERT_FALSE(o.err.empty());
  // The progress text must finish its line, or whatever is printed next would run on behind it.
  EXPECT_EQ(o.err.back(), '\n');
  // Quiet wins over the terminal: neither progress nor detection is shown.
  EXPECT_EQ(Cli({"--quiet", dir.Path()}, true).err, "");
}

TEST(Cli, UsageErrorsExitWith64) {
  GameDir dir;
  const std::vector<std::vector<std::string>> cases = {
      {},                                    // no game folder
      {"--frobnicate", dir.Path()},          // unknown option
      {"-g", "sci3", dir.Path()},            // unknown generation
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
    // The help must show the folder argument and at least this generation caption, which is a
    // value -g accepts.
    EXPECT_NE(o.out.find("GAME_DIR"), std::string::npos);
    EXPECT_NE(o.out.find("0.000.343+"), std::string::npos);
    EXPECT_EQ(o.err, "");
  }
  const Outcome v = Cli({"--version"});
  EXPECT_EQ(v.code, 0);
  // The project's version, and the commit when built from a checkout.
  EXPECT_TRUE(std::regex_match(
      v.out, std::regex(R"(vesperline \d+\.\d+\.\d+( \(commit [0-9a-f]{7,40}\+?\))?\n)")))
      << v.out;
  // The pattern above fixes the shape, for example "vesperline 1.2.3 (commit 0123abc+)"; this
  // comparison ties the text to the function that builds it.
  EXPECT_EQ(v.out, VersionLine("vesperline") + "\n");
  EXPECT_EQ(v.err, "");
}

// The built program, as a shell or a script would run it: the exit code and what it wrote
// to standard error. Arguments are UTF-8 texts.
struct ProcessResult {
  // Stays -1 if the process could not be started, which matches none of the codes the tests
  // expect.
  int code = -1;
  std::string err;
};

#if defined(_WIN32)
std::filesystem::path ThisProgram() {
  // Room for the longest path Windows handles. The call returns the length written, or 0 on
  // failure, which leaves the path empty and makes BuiltProgram give up.
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

// One argument as CommandLineToArgvW splits it back out.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  // Length of the run of backslashes just before the current character. Backslashes are special to
  // the splitter when a quote follows, so the other runs are copied as they are.
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    // Doubles the run and adds one more for the quote itself. For a\"b the run is 1, so two are
    // added and the text becomes a\\\"b, which splits back into a\"b.
    if (c == L'"') quoted.append(backslashes + 1, L'\\');
    backslashes = c == L'\\' ? backslashes + 1 : 0;
    quoted += c;
  }
  quoted.append(backslashes, L'\\');
  return quoted + L"\"";
}

ProcessResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const GameDir& scratch) {
  // The program goes first because CreateProcessW gets no separate program name below and takes it
  // from the start of this line. The string is not const, since that call may write into its
  // buffer.
  std::wstring line = Quoted(program.wstring());
  for (const std::string& arg : args) line += L" " + Quoted(platform::PathFromText(arg).wstring());
  // The TRUE marks the handles opened with it as inheritable. The child gets them because
  // CreateProcessW is also told to pass handles on.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const std::filesystem::path errPath = platform::PathFromText(scratch.PathOf("stderr.txt"));
  // CREATE_ALWAYS empties the file, so one scratch folder can serve several calls without mixing
  // their texts.
  HANDLE err = ::CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE nul = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag the handles set below would be ignored.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = nul;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  ProcessResult result;
  if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    result.code = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(err);
  ::CloseHandle(nul);
  // Standard error is a text stream there: its lines end in CR LF.
  for (const char c : scratch.Read("stderr.txt"))
    if (c != '\r') result.err += c;
  return result;
}
#else
std::filesystem::path ThisProgram() {
  // With an error code the call returns an empty path instead of throwing where the link does not
  // exist, and the process tests are then skipped.
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

ProcessResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const GameDir& scratch) {
  std::string command = "'" + program.string() + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  // Standard output is dropped, and the redirection empties stderr.txt at each call, so the text
  // read back belongs to this run.
  command += " 2>'" + scratch.PathOf("stderr.txt") + "' >/dev/null";
  // This is a wait status and not the exit code: on Linux, code 2 arrives as 512. WEXITSTATUS
  // takes the code out, which has a meaning only after a normal exit, hence the check between.
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status));
  return {WEXITSTATUS(status), scratch.Read("stderr.txt")};
}
#endif

// build/src/vesperline(.exe) beside build/tests/app_tests(.exe); empty when it is not there.
std::filesystem::path BuiltProgram() {
  const std::filesystem::path self = ThisProgram();
  if (self.empty()) return {};
  // Two steps up lead from build/tests/app_tests to build. The extension of the test program is
  // reused, so ".exe" is added on Windows and nothing where there is none.
  const auto program =
      self.parent_path().parent_path() / "src" / ("vesperline" + self.extension().string());
  std::error_code ec;
  return std::filesystem::exists(program, ec) ? program : std::filesystem::path();
}

TEST_F(CliGame, BuiltProgramRunsAsAProcess) {
  const std::filesystem::path program = BuiltProgram();
  if (program.empty()) GTEST_SKIP() << "vesperline not built next to the tests";
  // Takes stderr.txt, which keeps that file out of the game folder where the listings go.
  GameDir scratch;
  const auto run = [&](const std::vector<std::string>& args) {
    return RunProgram(program, args, scratch);
  };
  ProcessResult r = run({dir.Path()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, kDetectedEarly);
  EXPECT_EQ(dir.Read("005.sca"), "(script 5)\n\n(preload text)\n\n(return)");

  // The other failure test removes VOCAB.997; here a different file is missing and the generation
  // is named, so no detection line comes before the error.
  std::filesystem::remove(dir.PathOf("VOCAB.996"));
  r = run({"-g", "sci1", dir.Path()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "** Error: Unable to open file 'VOCAB.996' for reading!\n"
                   "The game is missing files! Cannot disassemble!\n");
  // Written as a number, unlike the tests in process, because this is the value a calling script
  // would compare with.
  EXPECT_EQ(run({"--no-such-option"}).code, 64);
  EXPECT_EQ(run({"--version"}).code, 0);
}

// Folder names outside ASCII reach the run, and its messages, as UTF-8 texts.
TEST_F(CliGame, BuiltProgramTakesFolderNamesBeyondAscii) {
  const std::filesystem::path program = BuiltProgram();
  if (program.empty()) GTEST_SKIP() << "vesperline not built next to the tests";
  GameDir scratch;
  const std::string game = dir.PathOf("Spiele Über 日本");
  for (const char* name : {"VOCAB.000", "VOCAB.996", "VOCAB.997", "VOCAB.999", "script.005"}) {
    // Copies the fixture's game file by file into the new folder, so the run below has everything
    // it needs under the non-ASCII name.
    const std::string bytes = dir.Read(name);
    testkit::WriteFile(platform::JoinPath(game, name), testkit::Bytes(bytes.begin(), bytes.end()));
  }
  // Naming the generation keeps the detection line away, so standard error must be empty.
  ProcessResult r = RunProgram(program, {"-g", "early-sci0", game}, scratch);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  // The name is turned into a path by PathFromText because on Windows a path built straight from a
  // narrow string is read in the system's code page and not as UTF-8.
  EXPECT_TRUE(std::filesystem::exists(platform::PathFromText(platform::JoinPath(game, "005.sca"))));

  // The message must repeat this name byte for byte, which tests the way in through the arguments
  // and the way out through standard error.
  const std::string missing = platform::JoinPath(game, "été");
  r = RunProgram(program, {game, "-o", missing}, scratch);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "** Error: Directory " + missing + " does not exist!\n");
}

}  // namespace
}  // namespace vl::test
