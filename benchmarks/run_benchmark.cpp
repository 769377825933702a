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
#include "testkit/builder.hpp"
#include "testkit/package_writer.hpp"

namespace {

using namespace vl::testkit;

constexpr int kScripts = 100;
constexpr uint16_t kClassesPerScript = 2;

// A routine of about 200 bytes: branches, calls, variable access and sends.
Asm Routine(int seed) {
  Asm a;
  a.Op("link", {2});
  for (int i = 0; i < 12; ++i) {
    const std::string skip = "skip" + std::to_string(i);
    a.Op("lag", {(seed + i) % 40}).Op("bnt", {Label{skip}});
    a.Op("pushi", {i}).Op("push1").Op("lsl", {i % 4}).Op("callk", {i % 3, 4});
    a.Op("pushi", {(seed * 3 + i) % 6}).Op("push0").Op("self", {4});
    a.Op("sal", {i % 4}).Op("+ag", {(seed + 2 * i) % 40});
    a.Mark(skip);
  }
  a.Op("ldi", {seed & 0x7F}).Op("ret");
  return a;
}

Bytes Script(int number, uint16_t firstClass, uint16_t classCount) {
  ScriptBuilder s;
  s.Strings({"Hello from script " + std::to_string(number), "You see nothing special.",
             "The door is locked.", "Bye"});
  s.Said({Concat({SaidGroup(0x025), SaidOp('/'), SaidGroup(0x456)}), SaidGroup(0x025)});
  s.Locals({1, 2, 3, 4, 5, 6, 7, 8});
  // Procedures first, so that methods can point at code that follows.
  Asm code;
  for (int r = 0; r < 8; ++r) {
    code.Mark("r" + std::to_string(r));
    const Bytes body = Routine(number + r).Assemble(0);
    code.Raw(body);
  }
  code.Raw(Bytes(16, 0));
  const uint16_t codeBody = static_cast<uint16_t>(s.Offset() + 4);
  s.Code(code);
  std::vector<uint16_t> starts;
  for (int r = 0; r < 8; ++r) starts.push_back(code.LabelOffset("r" + std::to_string(r), codeBody));
  s.Public({starts[0], starts[1]});
  for (uint16_t c = 0; c < classCount; ++c) {
    ObjectSpec decl;
    decl.name = "Class" + std::to_string(firstClass + c);
    decl.species = static_cast<uint16_t>(firstClass + c);
    decl.superclass = c == 0 ? 0xFFFF : static_cast<uint16_t>(firstClass);
    decl.values = {1, 2, 3};
    decl.selectors = {4, 5, 6};
    decl.methods = {{7, starts[2 + c]}, {8, starts[4 + c]}};
    s.Class(decl);
  }
  ObjectSpec instance;
  instance.name = "thing" + std::to_string(number);
  instance.species = firstClass;
  instance.superclass = firstClass;
  instance.values = {9, 9, 9};
  instance.methods = {{9, starts[6]}};
  s.Object(instance);
  s.End();
  return s.File();
}

// Every file of the game, by name.
std::map<std::string, Bytes> GameFiles() {
  std::map<std::string, Bytes> files;
  std::vector<std::string> selectors;
  for (int i = 0; i < 40; ++i) selectors.push_back("selector" + std::to_string(i));
  std::vector<uint16_t> classScripts;
  for (int n = 1; n < kScripts; ++n)
    for (uint16_t c = 0; c < kClassesPerScript; ++c) classScripts.push_back(static_cast<uint16_t>(n));
  files["VOCAB.000"] = WordListFile({{"look", 0x025}, {"tree", 0x456}});
  files["VOCAB.996"] = ClassTableFile(classScripts);
  files["VOCAB.997"] = SelectorFile(selectors);
  files["VOCAB.999"] = KernelFile({"Load", "UnLoad", "DrawPic"});
  for (int n = 0; n < kScripts; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "script.%03d", n);
    const uint16_t first = static_cast<uint16_t>(n == 0 ? 0 : (n - 1) * kClassesPerScript);
    files[name] = Script(n, first, n == 0 ? 0 : kClassesPerScript);
  }
  return files;
}

// The game in a folder of its own: extracted (no method) or packed with a method.
struct Game {
  std::filesystem::path dir;
  explicit Game(std::optional<Method> packed) {
    static int counter = 0;
    dir = std::filesystem::temp_directory_path() /
          ("vesperline-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto files = GameFiles();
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

void WholeRun(benchmark::State& state, std::optional<Method> packed) {
  const Game game(packed);
  const std::filesystem::path output = game.dir / "out";
  std::filesystem::create_directories(output);
  vl::TRunState run;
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

BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
// The same game as shipped: at most about 1.2 times the extracted run.
BENCHMARK(BM_PackedRunStored)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PackedRunLzw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PackedRunDcl)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
