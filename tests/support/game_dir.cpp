#include "support/game_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <process.h>
#define VL_GETPID _getpid
#else
#include <unistd.h>
#define VL_GETPID getpid
#endif

#include "platform/files.hpp"

namespace vl::test {

std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    files[entry.path().filename().string()] = s.str();
  }
  return files;
}

GameDir::GameDir() {
  static std::atomic<int> counter{0};
  // The process number keeps test programs running side by side apart, and the counter does the
  // same for several folders within one process.
  dir_ = std::filesystem::temp_directory_path() /
         ("vesperline-test-" + std::to_string(VL_GETPID()) + "-" + std::to_string(counter++));
  // Process numbers are reused, so a run that was cut short may have left a folder of this name;
  // its files must not mix with this test's.
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
}

GameDir::~GameDir() {
  std::error_code ec;
  // With an error code, a file that cannot be removed does not throw; an exception leaving a
  // destructor would end the test program.
  std::filesystem::remove_all(dir_, ec);
}

std::string GameDir::Path() const { return platform::TextFromPath(dir_); }

std::string GameDir::PathOf(const std::string& name) const {
  return platform::TextFromPath(dir_ / platform::PathFromText(name));
}

void GameDir::Put(const std::string& name, const Bytes& bytes) const {
  testkit::WriteFile(PathOf(name), bytes);
}

bool GameDir::Exists(const std::string& name) const {
  return std::filesystem::exists(dir_ / platform::PathFromText(name));
}

std::string GameDir::Read(const std::string& name) const {
  // A file that cannot be opened gives an empty string, just as an empty file does; Exists tells
  // the two apart.
  std::ifstream in(dir_ / platform::PathFromText(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void FailWritesTo(TRunContext& run, const std::string& path) {
  struct TFullSink : TOutputSink {
    std::unique_ptr<TOutputSink> file;
    bool Write(std::string_view) override { return false; }
    bool Close() override {
      file->Close();
      return false;
    }
  };
  run.OpenOutput = [path](const std::string& at, std::string* refusal) -> std::unique_ptr<TOutputSink> {
    auto file = platform::CreateFileOutput(at, refusal);
    // A refusal to open is passed on as it is. The paths are compared as plain text, so `path`
    // must be spelled just as the run spells it, or the listing gets its ordinary sink.
    if (!file || at != path) return file;
    auto full = std::make_unique<TFullSink>();
    full->file = std::move(file);
    return full;
  };
}

std::optional<TInputFile> LiveFolderSource::Read(std::string_view name, uint64_t maxBytes,
                                                 const TSourceReport& report) const {
  return platform::TFolderSource(folder_).Read(name, maxBytes, report);
}

void VocabSet::WriteTo(const GameDir& dir) const {
  dir.Put("VOCAB.000", testkit::WordListFile(words));
  dir.Put("VOCAB.996", testkit::ClassTableFile(classScripts));
  dir.Put("VOCAB.997", testkit::SelectorFile(selectors));
  dir.Put("VOCAB.999", testkit::KernelFile(kernels));
}

GameFiles GenerationGame(const TGenerationSettings& settings) {
  using testkit::Asm;
  using testkit::ObjectSpec;
  using testkit::ScriptBuilder;
  using testkit::Concat;
  const bool early = settings.EarlyScripts;
  // Selectors as VOCAB.997 below numbers them; early scripts hold them doubled.
  const auto sel = [&](uint16_t n) { return static_cast<uint16_t>(early ? 2 * n : n); };
  // These are positions in the selector list below: x stands at index 4, so y is 5, which an early
  // script holds as 10. A selector inserted before them would shift them.
  enum : uint16_t { kX = 4, kY, kInit, kDoit };
  VocabSet vocab;
  vocab.selectors = {"species", "superClass", "-info-", "name", "x", "y", "init", "doit"};
  vocab.classScripts = {1};
  GameFiles files;
  if (settings.ReadsWordList) {
    if (settings.WordListInVocab900) files.emplace_back("VOCAB.900", testkit::WordList900File(vocab.words));
    else files.emplace_back("VOCAB.000", testkit::WordListFile(vocab.words));
  }
  files.emplace_back("VOCAB.996", testkit::ClassTableFile(vocab.classScripts));
  files.emplace_back("VOCAB.997", testkit::SelectorFile(vocab.selectors));
  files.emplace_back("VOCAB.999", settings.KernelTableCounted ? testkit::KernelFile(vocab.kernels)
                                                               : testkit::KernelFileSci1(vocab.kernels));

  ScriptBuilder hero(early);  // class 0
  Asm init;
  init.Mark("init").Op("pushi", {sel(kX)}).Op("callk", {0, 2}).Op("callk", {1, 0}).Op("ret");
  // Taken before Code moves the offset on. A block's type and size words take 4 bytes, so the code
  // starts at 4 in a script whose first block is at 0, and at 6 after the leading word of an early
  // script. The method entry needs this offset within the script.
  const auto initAt = static_cast<uint16_t>(hero.Offset() + 4);
  hero.Code(init);
  hero.Class({"Hero", 0, 0xFFFF, {1, 2}, {sel(kX), sel(kY)}, {{sel(kInit), init.LabelOffset("init", initAt)}}});
  hero.End();
  files.emplace_back("script.001", hero.File());

  ScriptBuilder main(early);
  Asm doit;
  doit.Mark("doit").Op("lag", {1}).Op("callk", {2, 0}).Op("ret");
  const auto doitAt = static_cast<uint16_t>(main.Offset() + 4);
  main.Code(doit);
  // An instance of class 0, Hero: x repeats the class's value 1, while y is 7 instead of 2.
  main.Object({"ego", 0, 0, {1, 7}, {}, {{sel(kDoit), doit.LabelOffset("doit", doitAt)}}});
  main.Locals({0, 5, 0});
  main.End();
  files.emplace_back("script.000", main.File());

  ScriptBuilder room(early);
  room.Strings({"A room", "Another line"});
  room.Said({Concat({testkit::SaidGroup(0x025), testkit::SaidOp('/'), testkit::SaidGroup(0x456)})});
  room.Block(testkit::kTextflag, {});
  room.Code(Asm().Op("pushi", {sel(kY)}).Op("sag", {2}).Op("ret"));
  room.End();
  files.emplace_back("script.002", room.File());
  return files;
}

void PutFiles(const GameDir& dir, const GameFiles& files) {
  for (const auto& [name, bytes] : files) dir.Put(name, bytes);
}

RunResult Run(TRunState& state, const std::string& game, const std::string& output) {
  RunResult result;
  state.OnMessage = [&](const std::string& m) { result.messages.push_back(m); };
  state.OnStatus = [&](const std::string& s) { result.statuses.push_back(s); };
  state.OnDetected = [&](const TDetection& d) { result.detections.push_back(DescribeDetection(d)); };
  result.outcome = state.RunDisassembly(game, output);
  // The callbacks refer to this function's local result, but the state is the caller's and may
  // live on, so they are cleared before the result goes out of reach.
  state.OnMessage = nullptr;
  state.OnStatus = nullptr;
  state.OnDetected = nullptr;
  return result;
}

RunResult Run(const std::string& game, const std::string& output, TSciVersion version) {
  TRunState state;
  state.SetVersion(version);
  return Run(state, game, output);
}

RunResult RunDetecting(const std::string& game, const std::string& output) {
  TRunState state;
  state.DetectsGeneration = true;
  return Run(state, game, output);
}

bool CheckAgainstGolden(const std::map<std::string, std::string>& actual, const std::filesystem::path& expectedDir,
                        size_t expectedCount, const std::string& what) {
  const char* update = std::getenv("VESPERLINE_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::filesystem::remove_all(expectedDir);
    std::filesystem::create_directories(expectedDir);
    for (const auto& [name, bytes] : actual) std::ofstream(expectedDir / name, std::ios::binary) << bytes;
    [&] { GTEST_SKIP() << "rewrote " << expectedDir.string(); }();
    return false;
  }
  const auto expected = FolderFiles(expectedDir);
  EXPECT_EQ(expected.size(), expectedCount) << expectedDir.string();
  EXPECT_EQ(actual.size(), expected.size()) << what;
  if (actual.size() != expected.size()) return true;
  for (const auto& [name, bytes] : expected) {
    const auto it = actual.find(name);
    EXPECT_NE(it, actual.end()) << name << " was not written (" << what << ")";
    if (it != actual.end()) {
      EXPECT_EQ(it->second, bytes) << name << " differs (" << what << ")";
    }
  }
  return true;
}

}  // namespace vl::test
