// A whole run beside its copy floor: the same process reads the game's script and
// vocabulary files and writes the same listing bytes, with nothing in between. Prints, for
// a generated game of 1,000 scripts, the same game as split scripts ("1.001.000+"), again
// with two-byte frames ("2.000.000+") and (when present) the real game, the CPU time and
// wall time of the run with one worker and with one per core, each as a ratio to the floor.
//   ratio_benchmark [REAL_GAME_DIR] [--repeat N] [--jobs N,N,...]   (each N beside one job; 0: the default)
//   ratio_benchmark GAME_DIR --given-only ...   (the times of that game alone)
//   ratio_benchmark --write-game DIR   (only writes the generated game, e.g. for a profiler)
//   ratio_benchmark --write-split-game DIR   (the same, as split scripts)
//   ratio_benchmark [REAL_GAME_DIR] --html   (a run with --html beside its floor: the copy floor
//                                             and the site's bytes written alone, for the generated
//                                             game and the real game; and the peak memory of
//                                             the command line with and without --html)
// Then the peak memory (maximum resident set) of the command line over each game, and over
// a generated game several times the size of what a run keeps between its passes.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/run_state.hpp"
#include "site/site.hpp"
#include "bench_game.hpp"
#include "platform/cores.hpp"
#include "testkit/builder.hpp"

namespace fs = std::filesystem;

namespace {

struct Times {
  double cpu = 0;     // user + system seconds of the whole process, every thread
  double system = 0;  // of which in the kernel
  double wall = 0;    // seconds
};

// User and system seconds of the whole process so far.
std::pair<double, double> ProcessCpu() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

template <typename F>
Times Measure(F&& work) {
  const auto [user, system] = ProcessCpu();
  const auto start = std::chrono::steady_clock::now();
  work();
  Times t;
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto [userAfter, systemAfter] = ProcessCpu();
  t.system = systemAfter - system;
  t.cpu = userAfter - user + t.system;
  return t;
}

Times Median(std::vector<Times> runs) {
  auto mid = [&](auto key) {
    std::sort(runs.begin(), runs.end(), [&](const Times& a, const Times& b) { return key(a) < key(b); });
    return key(runs[runs.size() / 2]);
  };
  Times m;
  m.cpu = mid([](const Times& t) { return t.cpu; });
  m.system = mid([](const Times& t) { return t.system; });
  m.wall = mid([](const Times& t) { return t.wall; });
  return m;
}

// A fresh, empty folder: listings are always written as new files, run and floor alike.
void Renew(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
}

bool IsInput(const fs::path& p) {
  std::string name = p.filename().string();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.rfind("script.", 0) == 0 || name.rfind("heap.", 0) == 0 || name.rfind("vocab.", 0) == 0 ||
         name.rfind("resource.", 0) == 0;
}

size_t FolderBytes(const fs::path& folder) {
  size_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && IsInput(entry.path())) bytes += entry.file_size();
  return bytes;
}

// Reads every input file of the game whole and writes each listing's bytes to a file of
// the same name.
void CopyFloor(const fs::path& game, const std::vector<std::pair<std::string, std::string>>& listings,
               const fs::path& out) {
  std::vector<char> buffer;
  for (const auto& entry : fs::directory_iterator(game)) {
    if (!entry.is_regular_file() || !IsInput(entry.path())) continue;
    std::FILE* f = std::fopen(entry.path().c_str(), "rb");
    if (!f) continue;
    buffer.resize(static_cast<size_t>(entry.file_size()));
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
    std::fclose(f);
    if (got != buffer.size()) std::fprintf(stderr, "short read\n");
  }
  for (const auto& [name, bytes] : listings) {
    std::FILE* f = std::fopen((out / name).c_str(), "wb");
    if (!f) continue;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// Every file of a folder and the folders below it, by its path there, with its bytes.
std::vector<std::pair<std::string, std::string>> FilesUnder(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(fs::relative(entry.path(), folder).string(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return files;
}

// Writes the site's files into a fresh html/ folder beside the listings (its src/ folder too).
void SiteFloor(const std::vector<std::pair<std::string, std::string>>& site, const fs::path& out) {
  fs::create_directories(out / "html" / "src");
  for (const auto& [name, bytes] : site) {
    std::FILE* f = std::fopen((out / "html" / name).c_str(), "wb");
    if (!f) continue;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// Job counts to time beside one job (`--jobs 2,4,0`; 0 is the default the run chooses).
std::vector<unsigned> jobCounts;

void Compare(const std::string& what, const fs::path& game, const fs::path& scratch, int repeat,
             vl::TSciVersion version = vl::svSci0) {
  const fs::path out = scratch / "out";
  const unsigned cores = vl::platform::UsableCores();
  // A run into an empty folder, or (`again`) over the listings of the run before it, once
  // they are on the disk.
  auto run = [&](unsigned jobs, bool again = false) {
    vl::TRunState state;
    state.Jobs = jobs;
    state.SetVersion(version);
    if (!again) Renew(out);
    return Measure([&] {
      if (state.RunDisassembly(game.string(), out.string()) != vl::roCompleted)
        std::fprintf(stderr, "%s: the run did not complete\n", what.c_str());
    });
  };
  run(1);  // warm-up; its listings are the floor's bytes
  std::vector<std::pair<std::string, std::string>> listings;
  size_t inBytes = 0, outBytes = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    std::ifstream in(entry.path(), std::ios::binary);
    listings.emplace_back(entry.path().filename().string(),
                          std::string(std::istreambuf_iterator<char>(in), {}));
    outBytes += listings.back().second.size();
  }
  inBytes = FolderBytes(game);

  std::vector<Times> floorRuns, oneRuns, allRuns, againRuns, floorAgainRuns;
  std::vector<std::vector<Times>> countRuns(jobCounts.size());
  for (int i = 0; i < repeat; ++i) {
    for (size_t k = 0; k < jobCounts.size(); ++k) countRuns[k].push_back(run(jobCounts[k]));
    Renew(out);
    floorRuns.push_back(Measure([&] { CopyFloor(game, listings, out); }));
    ::sync();  // the files written are on the disk, as an earlier session's would be
    floorAgainRuns.push_back(Measure([&] { CopyFloor(game, listings, out); }));
    oneRuns.push_back(run(1));
    ::sync();
    againRuns.push_back(run(1, true));
    allRuns.push_back(run(cores));
  }
  const Times floor = Median(floorRuns), one = Median(oneRuns), all = Median(allRuns);
  const Times again = Median(againRuns), floorAgain = Median(floorAgainRuns);
  std::printf("%s: %.1f MB in, %.1f MB of listings out, %zu files\n", what.c_str(), inBytes / 1e6,
              outBytes / 1e6, listings.size());
  std::printf("  copy floor      cpu %7.1f ms (kernel %5.1f)  wall %7.1f ms\n", floor.cpu * 1e3,
              floor.system * 1e3, floor.wall * 1e3);
  std::printf("  run, -j 1       cpu %7.1f ms (kernel %5.1f)  wall %7.1f ms   cpu/floor %.2f  wall/floor %.2f\n",
              one.cpu * 1e3, one.system * 1e3, one.wall * 1e3, one.cpu / floor.cpu, one.wall / floor.wall);
  std::printf("  run, -j %-2u      cpu %7.1f ms (kernel %5.1f)  wall %7.1f ms   cpu/floor %.2f  wall/floor %.2f\n",
              cores, all.cpu * 1e3, all.system * 1e3, all.wall * 1e3, all.cpu / floor.cpu, all.wall / floor.wall);
  for (size_t k = 0; k < jobCounts.size(); ++k) {
    const Times t = Median(countRuns[k]);
    char label[32];
    if (jobCounts[k] == 0) std::snprintf(label, sizeof label, "default (%u)", vl::DefaultJobs(vl::TRunState().OpenGameSource(game.string())->ScriptNumbers().count(),
                                                  vl::platform::UsableCores()));
    else std::snprintf(label, sizeof label, "-j %u", jobCounts[k]);
    std::printf("  run, %-12s cpu %7.1f ms (kernel %5.1f)  wall %7.1f ms   cpu/floor %.2f  wall/floor %.2f"
                "   to -j 1: cpu %.2f  wall %.2f\n",
                label, t.cpu * 1e3, t.system * 1e3, t.wall * 1e3, t.cpu / floor.cpu, t.wall / floor.wall,
                t.cpu / one.cpu, t.wall / one.wall);
  }
  // Over the files of the run before, once they are on the disk: the floor empties each one
  // as it opens it (as cp does), the run writes over it in place.
  std::printf("  over the files of the run before:\n");
  std::printf("  copy floor      cpu %7.1f ms (kernel %5.1f)  wall %7.1f ms\n", floorAgain.cpu * 1e3,
              floorAgain.system * 1e3, floorAgain.wall * 1e3);
  std::printf("  run, -j 1       cpu %7.1f ms (kernel %5.1f)  wall %7.1f ms   (to the floor into an empty folder: cpu %.2f  wall %.2f)\n",
              again.cpu * 1e3, again.system * 1e3, again.wall * 1e3, again.cpu / floor.cpu, again.wall / floor.wall);
}

// The command line's peak resident memory in KiB over `game`, with `jobs` workers (and with
// --html when `html`); 0 when it could not be run or failed.
long PeakMemoryKiB(const fs::path& game, const fs::path& out, unsigned jobs, bool html = false) {
  Renew(out);
  const std::string j = std::to_string(jobs), gameText = game.string(), outText = out.string();
  std::vector<std::string> args = {VESPERLINE_CLI, "-q", "-g", "sci0", "-j", j, "-o", outText, gameText};
  if (html) args.insert(args.begin() + 1, "--html");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, VESPERLINE_CLI, nullptr, nullptr, argv.data(), environ) != 0) return 0;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return usage.ru_maxrss;
}

void ReportMemory(const std::string& what, const fs::path& game, const fs::path& scratch) {
  const unsigned cores = vl::platform::UsableCores();
  std::printf("%s: peak memory of the command line  -j 1 %5.1f MB   -j %u %5.1f MB\n", what.c_str(),
              PeakMemoryKiB(game, scratch / "out", 1) / 1024.0, cores,
              PeakMemoryKiB(game, scratch / "out", cores) / 1024.0);
}

// A run with --html (one job) beside its floor: the copy floor of the listings, and the same
// with the site's bytes written too, into the same files; and the plain run beside both.
void CompareHtml(const std::string& what, const fs::path& game, const fs::path& scratch, int repeat) {
  const fs::path out = scratch / "out";
  auto run = [&](bool html) {
    vl::TRunState state;
    state.Jobs = 1;
    state.SetVersion(vl::svSci0);
    vl::site::TSiteBuilder builder;
    Renew(out);
    return Measure([&] {
      if (html) builder.Attach(state);
      if (state.RunDisassembly(game.string(), out.string()) != vl::roCompleted ||
          (html && !builder.Write(state)))
        std::fprintf(stderr, "%s: the run did not complete\n", what.c_str());
      if (html) builder.Detach(state);
    });
  };
  run(true);  // warm-up; its listings and site are the floor's bytes
  std::vector<std::pair<std::string, std::string>> listings;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    listings.emplace_back(entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  const auto site = FilesUnder(out / "html");
  size_t listingBytes = 0, siteBytes = 0;
  for (const auto& file : listings) listingBytes += file.second.size();
  for (const auto& file : site) siteBytes += file.second.size();
  std::vector<Times> floorRuns, siteFloorRuns, plainRuns, htmlRuns;
  for (int i = 0; i < repeat; ++i) {
    Renew(out);
    floorRuns.push_back(Measure([&] { CopyFloor(game, listings, out); }));
    Renew(out);
    siteFloorRuns.push_back(Measure([&] {
      CopyFloor(game, listings, out);
      SiteFloor(site, out);
    }));
    plainRuns.push_back(run(false));
    htmlRuns.push_back(run(true));
  }
  const Times floor = Median(floorRuns), siteFloor = Median(siteFloorRuns);
  const Times plain = Median(plainRuns), html = Median(htmlRuns);
  std::printf("%s: %.1f MB of listings, %.1f MB of site in %zu files\n", what.c_str(), listingBytes / 1e6,
              siteBytes / 1e6, site.size());
  std::printf("  copy floor         cpu %7.1f ms (kernel %5.1f)\n", floor.cpu * 1e3, floor.system * 1e3);
  std::printf("  floor with site    cpu %7.1f ms (kernel %5.1f)\n", siteFloor.cpu * 1e3, siteFloor.system * 1e3);
  std::printf("  run, -j 1          cpu %7.1f ms (kernel %5.1f)   cpu/floor %.2f\n", plain.cpu * 1e3,
              plain.system * 1e3, plain.cpu / floor.cpu);
  std::printf("  run --html, -j 1   cpu %7.1f ms (kernel %5.1f)   cpu/(floor with site) %.2f\n", html.cpu * 1e3,
              html.system * 1e3, html.cpu / siteFloor.cpu);
}

// The peak memory of the command line with one job, without --html and with it; before this
// process has run anything itself (a spawned command line's peak starts from its parent's).
void ReportHtmlMemory(const std::string& what, const fs::path& game, const fs::path& scratch) {
  std::printf("%s: peak memory of the command line, -j 1: plain %.1f MB, --html %.1f MB\n", what.c_str(),
              PeakMemoryKiB(game, scratch / "out", 1) / 1024.0, PeakMemoryKiB(game, scratch / "out", 1, true) / 1024.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string realGame;
  int repeat = 7;
  bool givenOnly = false;  // only the game given, times only
  bool html = false;       // the run with --html beside its floor
  for (int i = 1; i < argc; ++i) {
    const bool split = std::strcmp(argv[i], "--write-split-game") == 0;
    if ((split || std::strcmp(argv[i], "--write-game") == 0) && i + 1 < argc) {
      for (const auto& [name, bytes] : split ? vl::bench::SplitGameFiles(1000) : vl::bench::GameFiles(1000))
        vl::testkit::WriteFile((fs::path(argv[i + 1]) / name).string(), bytes);
      return 0;
    }
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--html") == 0) {
      html = true;
    } else if (std::strcmp(argv[i], "--given-only") == 0) {
      givenOnly = true;
    } else if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
      for (const char* p = argv[++i]; *p;) {
        char* end = nullptr;
        jobCounts.push_back(static_cast<unsigned>(std::strtoul(p, &end, 10)));
        p = *end == ',' ? end + 1 : end;
        if (end == p && *p) break;
      }
    } else {
      realGame = argv[i];
    }
  }
  std::printf("cores: %u usable of %u, median of %d runs each\n", vl::platform::UsableCores(),
              std::thread::hardware_concurrency(), repeat);
  std::fflush(stdout);  // before the fork below, or the child would print it again
  const fs::path scratch = fs::temp_directory_path() / ("vesperline-ratio-" + std::to_string(::getpid()));
  // The games are generated in a child process, so that this one stays small: the peak
  // memory a spawned command line reports starts from its parent's.
  const pid_t writer = ::fork();
  if (writer == 0) {
    Renew(scratch / "game");
    for (const auto& [name, bytes] : vl::bench::GameFiles(1000))
      vl::testkit::WriteFile((scratch / "game" / name).string(), bytes);
    Renew(scratch / "split");
    for (const auto& [name, bytes] : vl::bench::SplitGameFiles(1000))
      vl::testkit::WriteFile((scratch / "split" / name).string(), bytes);
    Renew(scratch / "sci2");
    for (const auto& [name, bytes] : vl::bench::SplitGameFiles(1000, true))
      vl::testkit::WriteFile((scratch / "sci2" / name).string(), bytes);
    // Scripts of about 10 KB: more bytes than a run keeps between its passes.
    Renew(scratch / "large");
    for (const auto& [name, bytes] : vl::bench::GameFiles(1000, 48))
      vl::testkit::WriteFile((scratch / "large" / name).string(), bytes);
    std::_Exit(0);
  }
  int status = 0;
  if (writer < 0 || ::waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the generated games could not be written\n");
    return 1;
  }
  const bool hasRealGame = !realGame.empty() && fs::is_directory(realGame);
  if (html) {
    ReportHtmlMemory("generated game, 1000 scripts", scratch / "game", scratch);
    if (hasRealGame) ReportHtmlMemory("real game", realGame, scratch);
    CompareHtml("generated game, 1000 scripts", scratch / "game", scratch, repeat);
    if (hasRealGame) CompareHtml("real game " + realGame, realGame, scratch, repeat);
    fs::remove_all(scratch);
    return 0;
  }
  if (givenOnly && hasRealGame) {
    Compare("game " + realGame, realGame, scratch, repeat);
    fs::remove_all(scratch);
    return 0;
  }
  ReportMemory("generated game, 1000 scripts", scratch / "game", scratch);
  if (hasRealGame) ReportMemory("real game", realGame, scratch);
  char large[96];
  std::snprintf(large, sizeof large, "generated game, 1000 scripts, %.1f MB in", FolderBytes(scratch / "large") / 1e6);
  ReportMemory(large, scratch / "large", scratch);

  Compare("generated game, 1000 scripts", scratch / "game", scratch, repeat);
  Compare("generated split game, 1000 scripts and heaps", scratch / "split", scratch, repeat, vl::svSci11);
  Compare("generated SCI2 game, 1000 scripts and heaps", scratch / "sci2", scratch, repeat, vl::svSci2);
  if (hasRealGame) Compare("real game " + realGame, realGame, scratch, repeat);
  fs::remove_all(scratch);
  return 0;
}
