#include "support/game_dir.hpp"

#include <atomic>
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

GameDir::GameDir() {
  static std::atomic<int> counter{0};
  dir_ = std::filesystem::temp_directory_path() /
         ("vesperline-test-" + std::to_string(VL_GETPID()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
}

GameDir::~GameDir() {
  std::error_code ec;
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
  std::ifstream in(dir_ / platform::PathFromText(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool LinkToFullDevice(const std::string& path) {
#if defined(_WIN32)
  (void)path;
  return false;
#else
  std::filesystem::create_symlink("/dev/full", path);
  return true;
#endif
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

RunResult Run(TRunState& state, const std::string& game, const std::string& output) {
  RunResult result;
  state.OnMessage = [&](const std::string& m) { result.messages.push_back(m); };
  state.OnStatus = [&](const std::string& s) { result.statuses.push_back(s); };
  result.outcome = state.RunDisassembly(game, output);
  state.OnMessage = nullptr;
  state.OnStatus = nullptr;
  return result;
}

RunResult Run(const std::string& game, const std::string& output, TSciVersion version) {
  TRunState state;
  state.SetVersion(version);
  return Run(state, game, output);
}

}  // namespace vl::test
