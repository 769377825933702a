// A whole run over a generated game of 100 mid-sized scripts: vocabulary chain, both
// passes, declarations with methods, procedures, data sections and script 0's globals; the
// same game extracted (loose files) and as shipped (packages, stored and compressed).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <unistd.h>

#include "app/run_state.hpp"
#include "bench_game.hpp"
#include "testkit/builder.hpp"
#include "testkit/package_writer.hpp"

namespace {

using namespace vl::testkit;

constexpr int kScripts = 100;

// The game in a folder of its own: extracted (no method) or packed with a method.
struct Game {
  std::filesystem::path dir;
  explicit Game(std::optional<Method> packed) {
    static int counter = 0;
    dir = std::filesystem::temp_directory_path() /
          ("vesperline-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto files = vl::bench::GameFiles(kScripts);
    if (!packed) {
      for (const auto& [name, bytes] : files) WriteFile((dir / name).string(), bytes);
      return;
    }
    PackageSpec spec;
    spec.layout = MapLayout::Sci0;
    unsigned volume = 0;
    for (const auto& [name, bytes] : files) spec.resources.push_back(ResourceOfFile(name, bytes, *packed, volume++ % 2));
    WritePackage(dir.string(), BuildPackage(spec));
  }
  ~Game() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void WholeRun(benchmark::State& state, std::optional<Method> packed, bool source = false) {
  const Game game(packed);
  const std::filesystem::path output = game.dir / "out";
  std::filesystem::create_directories(output);
  vl::TRunState run;
  run.WritesSource = source;
  size_t messages = 0;
  run.OnMessage = [&](const std::string&) { ++messages; };
  for (auto _ : state) {
    const vl::TRunOutcome outcome = run.RunDisassembly(game.dir.string(), output.string());
    if (outcome != vl::roCompleted) state.SkipWithError("the run did not complete");
  }
  state.counters["scripts"] = kScripts;
  state.counters["messages"] = static_cast<double>(messages);
}

void BM_WholeRun(benchmark::State& state) { WholeRun(state, std::nullopt); }
void BM_PackedRunStored(benchmark::State& state) { WholeRun(state, Method::Stored); }
void BM_PackedRunLzw(benchmark::State& state) { WholeRun(state, Method::Lzw); }
void BM_PackedRunDcl(benchmark::State& state) { WholeRun(state, Method::Dcl); }
// The same run with --source: the listings, then every script's source (aim: at most 3 times
// the plain run).
void BM_SourceRun(benchmark::State& state) { WholeRun(state, std::nullopt, true); }

BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
// The same game as shipped: at most about 1.2 times the extracted run.
BENCHMARK(BM_PackedRunStored)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PackedRunLzw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PackedRunDcl)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SourceRun)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
