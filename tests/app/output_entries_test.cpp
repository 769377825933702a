// What stands at a listing's name in the output folder. Only a regular file is ever written:
// a link (to a file outside, dangling, to a device), a FIFO, a device and a read-only file
// are left exactly as they are, each in one line, the listing counts as lost (exit 3), and
// nothing outside the output folder changes. Nothing blocks. The rest of the run is what it
// is without the hostile entry, at one job and at two.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include "cli_runner.hpp"
#include "support/game_dir.hpp"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

// Ends the test program when a run has not come back after a minute: a run that blocks
// fails at once instead of waiting for the test driver's timeout.
class Watchdog {
 public:
  Watchdog()
      : thread_([this] {
          for (int tenths = 0; tenths < 600; ++tenths) {
            if (done_.load()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
          std::fprintf(stderr, "a run blocked\n");
          std::abort();
        }) {}
  ~Watchdog() {
    done_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
  }
  return lines;
}

std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& marks) {
  for (const auto& [mark, value] : marks)
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), value);
  return text;
}

// What a run left: its exit code, its lines, and every regular file of the output folder.
struct Result {
  int code = -1;
  std::vector<std::string> lines;
  std::map<std::string, std::string> files;
};

Result RunInto(const GameDir& game, const GameDir& out, const char* jobs) {
  const Watchdog watchdog;
  const Outcome o = Cli({"-g", "sci0", "-j", jobs, "-o", out.Path(), game.Path()});
  return {o.code, Lines(o.err), out.Files()};
}

const std::string kLeftAlone = "; a listing is only ever written as a regular file, so it is left as it is!";

struct EntryCase {
  const char* what;
  std::string listing;  // the name the entry stands at
  // Puts the entry there; `outside` is a file in another folder. False: this system does not
  // let the test make it (the case is skipped).
  std::function<bool(const std::string& at, const std::string& outside)> make;
  // "{at}" stands for the entry's path.
  std::vector<std::string> messages;
  int exitCode;
};

std::vector<EntryCase> Cases() {
  std::vector<EntryCase> cases = {
      {"a folder", "002.sca",
       [](const std::string& at, const std::string&) { return fs::create_directory(at); },
       {"** Error: Unable To Open Output File: {at}.sc!"}, 3},
      {"a folder where a vocabulary listing goes", "vocab997.txt",
       [](const std::string& at, const std::string&) { return fs::create_directory(at); },
       {"** Error: Unable to open file 'VOCAB997.TXT' for writing!",
        "** Error: A vocabulary listing could not be written; no script is disassembled!"},
       3},
  };
#if !defined(_WIN32)  // links need privileges on Windows; FIFOs and device files are POSIX
  const std::vector<EntryCase> posix = {
      {"a link to a file outside", "002.sca",
       [](const std::string& at, const std::string& outside) { fs::create_symlink(outside, at); return true; },
       {"** Error: {at} is a symbolic link" + kLeftAlone}, 3},
      {"a link to a file outside, where script 0's listing goes", "000.sca",
       [](const std::string& at, const std::string& outside) { fs::create_symlink(outside, at); return true; },
       {"** Error: {at} is a symbolic link" + kLeftAlone}, 3},
      {"a dangling link", "002.sca",
       [](const std::string& at, const std::string& outside) { fs::create_symlink(outside + ".new", at); return true; },
       {"** Error: {at} is a symbolic link" + kLeftAlone}, 3},
      {"a link to a device", "002.sca",
       [](const std::string& at, const std::string&) { fs::create_symlink("/dev/null", at); return true; },
       {"** Error: {at} is a symbolic link" + kLeftAlone}, 3},
      {"a FIFO", "002.sca",
       [](const std::string& at, const std::string&) { return ::mkfifo(at.c_str(), 0600) == 0; },
       {"** Error: {at} is a FIFO" + kLeftAlone}, 3},
      {"a device", "002.sca",
       [](const std::string& at, const std::string&) {
         return ::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;  // as /dev/null
       },
       {"** Error: {at} is a device" + kLeftAlone}, 3},
      {"a read-only file", "002.sca",
       [](const std::string& at, const std::string&) {
         testkit::WriteFile(at, {'o', 'l', 'd'});
         fs::permissions(at, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return true;
       },
       {"** Error: {at} is read-only; it is left as it is!"}, 3},
      {"a hard link to a file outside", "002.sca",
       [](const std::string& at, const std::string& outside) {
         std::error_code ec;
         fs::create_hard_link(outside, at, ec);
         return !ec;  // another file system: no such link can be made
       },
       {}, 0},
      {"a link to a file outside, where a vocabulary listing goes", "vocab997.txt",
       [](const std::string& at, const std::string& outside) { fs::create_symlink(outside, at); return true; },
       {"** Error: {at} is a symbolic link" + kLeftAlone,
        "** Error: A vocabulary listing could not be written; no script is disassembled!"},
       3},
      {"a FIFO where a vocabulary listing goes", "vocab000.txt",
       [](const std::string& at, const std::string&) { return ::mkfifo(at.c_str(), 0600) == 0; },
       {"** Error: {at} is a FIFO" + kLeftAlone,
        "** Error: A vocabulary listing could not be written; no script is disassembled!"},
       3},
  };
  cases.insert(cases.end(), posix.begin(), posix.end());
#endif
  return cases;
}

// The type, target and bytes of whatever stands at `path`, without following it.
std::string Describe(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return "nothing";
  if (fs::is_symlink(status)) return "link to " + fs::read_symlink(path, ec).string();
  if (fs::is_directory(status)) return "folder";
  if (fs::is_regular_file(status)) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return "file " + std::to_string(static_cast<int>(status.permissions())) + ": " + bytes;
  }
  return "other " + std::to_string(static_cast<int>(status.type()));
}

// The small game of the generation tests, with script 2 an instance whose method stores
// global variable 2, which 000.sca then marks.
GameFiles Game() {
  GameFiles files = GenerationGame(SettingsOf(svSci0));
  testkit::ScriptBuilder room;
  testkit::Asm doit;
  doit.Mark("doit").Op("sag", {2}).Op("ret");
  const auto at = static_cast<uint16_t>(room.Offset() + 4);
  room.Code(doit);
  room.Object({"room", 0, 0, {1, 7}, {}, {{7, doit.LabelOffset("doit", at)}}});  // 7: doit
  room.End();
  for (auto& [name, bytes] : files)
    if (name == "script.002") bytes = room.File();
  return files;
}

TEST(OutputEntries, OnlyRegularFilesAreWrittenAndNothingElseIsTouched) {
  GameDir game;
  PutFiles(game, Game());
  GameDir healthyOut;
  const Result healthy = RunInto(game, healthyOut, "1");
  ASSERT_EQ(healthy.code, 0);
  ASSERT_TRUE(healthy.lines.empty());
  ASSERT_EQ(healthy.files.size(), 7u);  // three scripts, four vocabularies
  {
    // Script 2 uses a global variable that 000.sca shows: a lost 002.sca that were not
    // walked would change 000.sca.
    GameDir without;
    GameFiles files = Game();
    std::erase_if(files, [](const auto& f) { return f.first == "script.002"; });
    PutFiles(without, files);
    GameDir withoutOut;
    ASSERT_NE(RunInto(without, withoutOut, "1").files.at("000.sca"), healthy.files.at("000.sca"));
  }

  for (const EntryCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    for (const char* jobs : {"1", "2"}) {
      SCOPED_TRACE(std::string("-j ") + jobs);
      GameDir elsewhere;
      const std::string outside = elsewhere.PathOf("bashrc");
      testkit::WriteFile(outside, {'k', 'e', 'e', 'p', '\n'});
      GameDir out;
      const std::string at = out.PathOf(c.listing);
      if (!c.make(at, outside)) {
        std::printf("skipped: %s cannot be made here\n", c.what);
        continue;
      }
      const std::string entryBefore = Describe(at);
      const auto elsewhereBefore = elsewhere.Files();

      const Result r = RunInto(game, out, jobs);

      std::vector<std::string> expected;
      for (const std::string& m : c.messages) expected.push_back(Replaced(m, {{"{at}", at}}));
      EXPECT_EQ(r.lines, expected);
      EXPECT_EQ(r.code, c.exitCode);
      EXPECT_EQ(elsewhere.Files(), elsewhereBefore) << "a file outside the output folder changed";
      EXPECT_FALSE(fs::exists(fs::symlink_status(outside + ".new"))) << "a dangling link's target was made";
      if (c.exitCode != 0) {
        EXPECT_EQ(Describe(at), entryBefore) << "the entry itself changed";
      }

      // Every other listing is as in the healthy run (script 0's globals included); a lost
      // vocabulary listing stops the run before the scripts.
      std::map<std::string, std::string> others = r.files;
      others.erase(c.listing);
      std::map<std::string, std::string> expectedOthers = healthy.files;
      if (c.exitCode != 0) expectedOthers.erase(c.listing);
      if (c.listing.rfind("vocab", 0) == 0)
        std::erase_if(expectedOthers, [&](const auto& f) {
          return f.first.ends_with(".sca") || f.first > c.listing;  // the chain's later listings
        });
      if (c.exitCode == 0) others[c.listing] = r.files.at(c.listing);
      EXPECT_EQ(others, expectedOthers);
    }
  }
}

}  // namespace
}  // namespace vl::test
