// Missing and odd volumes, maps and loose files of a game as shipped: each loss is said in
// one line that names the file and what it takes away, nothing blocks, and files far longer
// than their formats can address (sparse ones, of 4 GB) cost no more memory than a normal
// run, give way to a warning, and list as far as the format reaches. One job and two agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli_runner.hpp"
#include "heap_meter.hpp"
#include "resource/game_folder_source.hpp"
#include "support/game_dir.hpp"
#include "testkit/package_writer.hpp"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using testkit::Method;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
  }
  return lines;
}

// The small game of every generation test, packed: the vocabularies and scripts 0 and 1 in
// RESOURCE.000 (LZW), script 2 in RESOURCE.001 (DCL); `copyOfScript2` adds a later map entry
// for script 2 in RESOURCE.000.
testkit::Package GamePackage(bool copyOfScript2 = false) {
  testkit::PackageSpec spec;
  const GameFiles files = GenerationGame(SettingsOf(svSci0));
  for (const auto& [name, bytes] : files)
    spec.resources.push_back(
        testkit::ResourceOfFile(name, bytes, name == "script.002" ? Method::Dcl : Method::Lzw, name == "script.002"));
  if (copyOfScript2)
    for (const auto& [name, bytes] : files)
      if (name == "script.002") spec.resources.push_back(testkit::ResourceOfFile(name, bytes, Method::Stored, 0));
  return testkit::BuildPackage(spec);
}

constexpr uintmax_t kSparse = uintmax_t{4} << 30;  // 4 GB, holes only

// Makes `path` a file of 4 GB whose first bytes are `start` and the rest a hole.
void PutSparse(const std::string& path, const Bytes& start) {
  testkit::WriteFile(path, start);
  fs::resize_file(path, kSparse);
}

struct Result {
  int code = -1;
  std::vector<std::string> lines;
  std::map<std::string, std::string> files;
  size_t heap = 0;  // peak bytes on the heap during the run
};

Result RunOver(const GameDir& game, const char* jobs) {
  GameDir out;
  const size_t before = HeapInUse();
  ResetHeapPeak();
  const Outcome o = Cli({"-g", "sci0", "-j", jobs, "-o", out.Path(), game.Path()});
  Result r{o.code, Lines(o.err), out.Files(), HeapPeak() - before};
  return r;
}

struct FaultCase {
  const char* what;
  // Writes the game, then does its damage; false: this system cannot make it (skipped).
  std::function<bool(const GameDir& game)> make;
  std::vector<std::string> messages;  // "{game}" and "{sep}" stand for the folder and separator
  int exitCode;
  std::vector<std::string> lost;  // the healthy run's listings this one lacks
  bool sparse = false;            // bound the heap by the healthy run's
};

const std::string kMissingFiles = "The game is missing files! Cannot disassemble!";

bool Write(const GameDir& game, const testkit::Package& package) {
  testkit::WritePackage(game.Path(), package);
  return true;
}

std::vector<FaultCase> Cases() {
  const std::string lostScript2 = "1 script listed in RESOURCE.MAP is absent!";
  std::vector<FaultCase> cases = {
      {"volume 1 missing",
       [](const GameDir& g) {
         Write(g, GamePackage());
         fs::remove(g.PathOf("RESOURCE.001"));
         return true;
       },
       {"** Warning: RESOURCE.001 is missing; " + lostScript2}, 0, {"002.sca"}},
      {"volume 0 missing: scripts and vocabularies",
       [](const GameDir& g) {
         Write(g, GamePackage());
         fs::remove(g.PathOf("RESOURCE.000"));
         return true;
       },
       {"** Warning: RESOURCE.000 is missing; 2 scripts and 4 vocabularies listed in RESOURCE.MAP are absent!",
        "** Error: Unable to open file 'VOCAB.000' for reading!", kMissingFiles},
       1, {"000.sca", "001.sca", "002.sca", "vocab000.txt", "vocab996.txt", "vocab997.txt", "vocab999.txt"}},
      {"volume 1 a folder",
       [](const GameDir& g) {
         Write(g, GamePackage());
         fs::remove(g.PathOf("RESOURCE.001"));
         return fs::create_directory(g.PathOf("RESOURCE.001"));
       },
       {"** Warning: RESOURCE.001 is not a regular file; " + lostScript2}, 0, {"002.sca"}},
      {"volume 1 missing, a later copy of its script in volume 0",
       [](const GameDir& g) {
         Write(g, GamePackage(true));
         fs::remove(g.PathOf("RESOURCE.001"));
         return true;
       },
       {"** Warning: RESOURCE.001 is missing; 1 script listed in RESOURCE.MAP is taken from later copies in "
        "other volumes, which may be older!"},
       0, {}},
      {"volume 1 a sparse file of 4 GB",
       [](const GameDir& g) {
         const testkit::Package package = GamePackage();
         Write(g, package);
         PutSparse(g.PathOf("RESOURCE.001"), package.volumes.at(1));
         return true;
       },
       {}, 0, {}, true},
      {"RESOURCE.MAP a sparse file of 4 GB after its end mark",
       [](const GameDir& g) {
         const testkit::Package package = GamePackage();
         Write(g, package);
         PutSparse(g.PathOf("RESOURCE.MAP"), package.map);
         return true;
       },
       {"** Warning: RESOURCE.MAP is longer than 393222 bytes, more than a resource map can hold; the rest of it "
        "is not read!"},
       0, {}, true},
      {"RESOURCE.MAP 4 GB of holes",
       [](const GameDir& g) {
         Write(g, GamePackage());
         PutSparse(g.PathOf("RESOURCE.MAP"), {});
         return true;
       },
       {"** Warning: RESOURCE.MAP is longer than 393222 bytes, more than a resource map can hold; the rest of it "
        "is not read!",
        "** Warning: RESOURCE.MAP is damaged; the resources it lists after the damage are missing!",
        "** Error: Unable to open file 'VOCAB.000' for reading!", kMissingFiles},
       1, {"000.sca", "001.sca", "002.sca", "vocab000.txt", "vocab996.txt", "vocab997.txt", "vocab999.txt"}, true},
      {"RESOURCE.MAP a folder",
       [](const GameDir& g) {
         Write(g, GamePackage());
         fs::remove(g.PathOf("RESOURCE.MAP"));
         return fs::create_directory(g.PathOf("RESOURCE.MAP"));
       },
       {"** Warning: RESOURCE.MAP is not a regular file; the game's packages are not used!",
        "** Error: Unable to open file 'VOCAB.000' for reading!", kMissingFiles},
       1, {"000.sca", "001.sca", "002.sca", "vocab000.txt", "vocab996.txt", "vocab997.txt", "vocab999.txt"}},
      {"a loose VOCAB.997 of 4 GB, sparse after its own bytes",
       [](const GameDir& g) {
         Write(g, GamePackage());
         for (const auto& [name, bytes] : GenerationGame(SettingsOf(svSci0)))
           if (name == "VOCAB.997") PutSparse(g.PathOf(name), bytes);
         return true;
       },
       {"** Warning: File 'VOCAB.997' is longer than 65537 bytes; only its first 65537 are read!"}, 0, {}, true},
      {"a loose script a folder",
       [](const GameDir& g) {
         Write(g, GamePackage());
         return fs::create_directory(g.PathOf("script.002"));
       },
       {"** Warning: {game}{sep}script.002 is not a regular file; it is passed over!"}, 0, {}},
  };
#if !defined(_WIN32)  // FIFOs, and links to devices
  const std::vector<FaultCase> posix = {
      {"volume 1 a FIFO",
       [](const GameDir& g) {
         Write(g, GamePackage());
         fs::remove(g.PathOf("RESOURCE.001"));
         return ::mkfifo(g.PathOf("RESOURCE.001").c_str(), 0600) == 0;
       },
       {"** Warning: RESOURCE.001 is not a regular file; " + lostScript2}, 0, {"002.sca"}},
      {"volume 1 a link to an endless device",
       [](const GameDir& g) {
         Write(g, GamePackage());
         fs::remove(g.PathOf("RESOURCE.001"));
         fs::create_symlink("/dev/zero", g.PathOf("RESOURCE.001"));
         return true;
       },
       {"** Warning: RESOURCE.001 is not a regular file; " + lostScript2}, 0, {"002.sca"}},
      {"volume 1 a dangling link",
       [](const GameDir& g) {
         Write(g, GamePackage());
         fs::remove(g.PathOf("RESOURCE.001"));
         fs::create_symlink(g.PathOf("gone"), g.PathOf("RESOURCE.001"));
         return true;
       },
       {"** Warning: RESOURCE.001 cannot be read; " + lostScript2}, 0, {"002.sca"}},
      {"RESOURCE.MAP a FIFO",
       [](const GameDir& g) {
         Write(g, GamePackage());
         fs::remove(g.PathOf("RESOURCE.MAP"));
         return ::mkfifo(g.PathOf("RESOURCE.MAP").c_str(), 0600) == 0;
       },
       {"** Warning: RESOURCE.MAP is not a regular file; the game's packages are not used!",
        "** Error: Unable to open file 'VOCAB.000' for reading!", kMissingFiles},
       1, {"000.sca", "001.sca", "002.sca", "vocab000.txt", "vocab996.txt", "vocab997.txt", "vocab999.txt"}},
      {"a loose script a FIFO",
       [](const GameDir& g) {
         Write(g, GamePackage());
         return ::mkfifo(g.PathOf("script.002").c_str(), 0600) == 0;
       },
       {"** Warning: {game}{sep}script.002 is not a regular file; it is passed over!"}, 0, {}},
  };
  cases.insert(cases.end(), posix.begin(), posix.end());
#endif
  return cases;
}

TEST(PackageFaults, EachLossIsSaidOnceAndNothingGrowsWithTheFiles) {
  GameDir healthyGame;
  Write(healthyGame, GamePackage());
  const Result healthy = RunOver(healthyGame, "1");
  ASSERT_EQ(healthy.code, 0);
  ASSERT_TRUE(healthy.lines.empty());
  ASSERT_EQ(healthy.files.size(), 7u);

  for (const FaultCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    GameDir game;
    if (!c.make(game)) {
      std::printf("skipped: %s cannot be made here\n", c.what);
      continue;
    }
    std::vector<std::string> expected;
    for (std::string m : c.messages) {
      for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{game}", game.Path()},
                                        {"{sep}", std::string(1, kPathSeparator)}})
        for (size_t at; (at = m.find(mark)) != std::string::npos;) m.replace(at, mark.size(), value);
      expected.push_back(m);
    }
    std::map<std::string, std::string> listings = healthy.files;
    for (const std::string& name : c.lost) listings.erase(name);

    const Result one = RunOver(game, "1");
    EXPECT_EQ(one.lines, expected);
    EXPECT_EQ(one.code, c.exitCode);
    EXPECT_EQ(one.files, listings);
    // Files of 4 GB cost what the formats can address: within a few MB of a normal run.
    if (c.sparse) {
      EXPECT_LE(one.heap, healthy.heap + (3u << 20)) << "healthy " << healthy.heap;
    }

    const Result two = RunOver(game, "2");
    EXPECT_EQ(two.lines, one.lines);
    EXPECT_EQ(two.code, one.code);
    EXPECT_EQ(two.files, one.files);
  }
}

// A RESOURCE.MAP that cannot serve (a folder, a FIFO, a link to a device, a file that cannot
// be read) leaves the loose files: a detecting run, --detect and an explicit generation each
// say so in the plain run's one line and go on as over the loose files alone.
TEST(PackageFaults, AMapThatCannotServeLeavesTheLooseFiles) {
  GameDir looseGame;
  PutFiles(looseGame, GenerationGame(SettingsOf(svSci0)));
  const struct {
    const char* what;
    std::function<bool(const std::string& map)> make;
    const char* why;
  } maps[] = {
      {"a folder", [](const std::string& map) { return fs::create_directory(map); }, "is not a regular file"},
#if !defined(_WIN32)
      {"a FIFO", [](const std::string& map) { return ::mkfifo(map.c_str(), 0600) == 0; }, "is not a regular file"},
      {"a link to a device",
       [](const std::string& map) {
         fs::create_symlink("/dev/zero", map);
         return true;
       },
       "is not a regular file"},
      // Only where permissions hold (not for the superuser).
      {"a file that cannot be read",
       [](const std::string& map) {
         testkit::WriteFile(map, Bytes{1, 2, 3});
         fs::permissions(map, fs::perms::none);
         return ::access(map.c_str(), R_OK) != 0;
       },
       "cannot be read"},
#endif
  };
  const std::vector<std::vector<std::string>> runs = {{"-g", "auto"}, {"--detect"}, {"-g", "sci0"}};
  for (const auto& map : maps) {
    SCOPED_TRACE(map.what);
    GameDir game;
    PutFiles(game, GenerationGame(SettingsOf(svSci0)));
    if (!map.make(game.PathOf("RESOURCE.MAP"))) {
      std::printf("skipped: %s cannot be made here\n", map.what);
      continue;
    }
    const std::string warning =
        std::string("** Warning: RESOURCE.MAP ") + map.why + "; the game's packages are not used!";
    for (const auto& options : runs) {
      SCOPED_TRACE(options[0] + (options.size() > 1 ? " " + options[1] : ""));
      GameDir out, looseOut;
      std::vector<std::string> args = options, looseArgs = options;
      for (auto* list : {&args, &looseArgs}) list->insert(list->end(), {"-q", "-o"});
      args.insert(args.end(), {out.Path(), game.Path()});
      looseArgs.insert(looseArgs.end(), {looseOut.Path(), looseGame.Path()});
      // -q: the exit code alone; then again with the messages.
      const Outcome quiet = Cli(args), loose = Cli(looseArgs);
      EXPECT_EQ(quiet.code, 0);
      EXPECT_EQ(quiet.code, loose.code);
      EXPECT_EQ(quiet.out, loose.out);
      EXPECT_EQ(out.Files(), looseOut.Files());
      std::erase(args, std::string("-q"));
      std::erase(looseArgs, std::string("-q"));
      const Outcome told = Cli(args), looseTold = Cli(looseArgs);
      EXPECT_EQ(told.code, 0);
      EXPECT_EQ(told.out, looseTold.out);
      std::vector<std::string> expected = Lines(looseTold.err);
      expected.insert(expected.begin() + (options[0] == "-g" && options[1] == "auto" ? 1 : 0), warning);
      EXPECT_EQ(Lines(told.err), expected) << told.err;
    }
  }
}

// Script 5, nearly 64 KB that pack to a few hundred bytes: 19,000 calls of kernel function
// 0, whose name (as VOCAB.999 below gives it) is 2,000 characters long, so that its listing
// would reach 64 times its size.
Bytes CallsOfOneKernel() {
  testkit::ScriptBuilder s;
  testkit::Asm code;
  for (int i = 0; i < 19000; ++i) code.Op("callk", {0, 0});
  code.Op("ret");
  s.Code(code);
  s.End();
  return s.File();
}

uint64_t FolderBytes(const GameDir& dir) {
  uint64_t total = 0;
  for (const auto& [name, bytes] : dir.Files()) total += bytes.size();
  return total;
}

// Packing cannot multiply the output: every listing keeps to 512 bytes for each byte its
// resource takes in the package (plus 4 KiB), so the whole run keeps to that of the game.
#if !defined(_WIN32)
// A look ahead of the run (detection, the read-ahead of a run of several jobs) finds a file
// whose read still has something to say: a loose entry passed over in favour of the packed
// copy, or the package's word on a missing volume. The run's own read still says it, once,
// however the look and the read are timed.
TEST(PackageFaults, ALookAheadLeavesWhatAReadSaysToTheRead) {
  const struct {
    const char* what;
    std::function<bool(const GameDir& game)> damage;
    const char* file;  // looked at, then read twice
    std::string line;  // "{game}" stands for the folder
  } rows[] = {
      {"a loose script a FIFO", [](const GameDir& g) { return ::mkfifo(g.PathOf("script.002").c_str(), 0600) == 0; },
       "script.002", "** Warning: {game}/script.002 is not a regular file; it is passed over!"},
      {"volume 1 missing", [](const GameDir& g) { return fs::remove(g.PathOf("RESOURCE.001")); }, "script.000",
       "** Warning: RESOURCE.001 is missing; 1 script listed in RESOURCE.MAP is absent!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    GameDir game;
    Write(game, GamePackage());
    ASSERT_TRUE(row.damage(game));
    std::string expected = row.line;
    if (const size_t at = expected.find("{game}"); at != std::string::npos) expected.replace(at, 6, game.Path());
    const auto source = resource::OpenGameFolder(game.Path());
    TKeepingSource kept(*source, 1 << 20);
    ASSERT_TRUE(kept.Peek(row.file, kScriptFileLimit).file);
    std::vector<std::string> lines;
    const TSourceReport report = [&](const std::string& line) { lines.push_back(line); };
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(kept.Read(row.file, kScriptFileLimit, report));
    EXPECT_EQ(lines, std::vector<std::string>{expected});
  }
}
#endif

TEST(PackageFaults, AHighlyCompressedPackageWritesBoundedOutput) {
  testkit::PackageSpec spec;
  for (const auto& [name, bytes] : GenerationGame(SettingsOf(svSci0)))
    spec.resources.push_back(testkit::ResourceOfFile(
        name, name == "VOCAB.999" ? testkit::KernelFile({std::string(2000, 'k')}) : bytes, Method::Lzw));
  spec.resources.push_back(testkit::ResourceOfFile("script.005", CallsOfOneKernel(), Method::Dcl, 1));
  const testkit::Package package = testkit::BuildPackage(spec);
  GameDir game;
  testkit::WritePackage(game.Path(), package);
  const uint64_t stored = package.volumes.at(1).size();  // script 5's header and packed data
  ASSERT_LT(stored * 100, CallsOfOneKernel().size()) << "packs a hundred times smaller";
  const uint64_t limit = ListingLimit(kUnpackedPerStoredByte * stored);

  const Result one = RunOver(game, "1");
  GameDir out;
  const Outcome o = Cli({"-g", "sci0", "-j", "1", "-o", out.Path(), game.Path()});
  ASSERT_EQ(o.code, 3);
  EXPECT_EQ(Lines(o.err), std::vector<std::string>{"** Warning: Listing " + out.PathOf("005.sca") +
                                                   " cut short at its limit of " + std::to_string(limit) +
                                                   " bytes!"});
  const uint64_t written = FolderBytes(out);
  EXPECT_LE(written, 512 * FolderBytes(game) + 4096 * out.Files().size());
  EXPECT_GT(out.Read("005.sca").size(), limit - 4096) << "cut at the limit, not before";

  const Result two = RunOver(game, "2");
  EXPECT_EQ(two.code, one.code);
  EXPECT_EQ(two.files, one.files);
  EXPECT_EQ(two.files, out.Files());
}

}  // namespace
}  // namespace vl::test
