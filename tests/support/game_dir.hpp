#pragma once
// A temporary game folder for tests, the vocabulary set most tests need, and a run driver
// that collects what the run reports.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/run_state.hpp"
#include "testkit/builder.hpp"

namespace vl::test {

using testkit::Bytes;

// Every regular file of a folder, by name, with its bytes.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder);

// Checks a run's files against the golden folder `expectedDir`, which holds `expectedCount`
// files, each of which the run must have written with the same bytes (`what` names the run in
// the failures). With VESPERLINE_UPDATE_GOLDEN=1 it rewrites the folder from the run instead,
// marks the test skipped and returns false.
bool CheckAgainstGolden(const std::map<std::string, std::string>& actual, const std::filesystem::path& expectedDir,
                        size_t expectedCount, const std::string& what);

class GameDir {
 public:
  GameDir();
  ~GameDir();
  GameDir(const GameDir&) = delete;
  GameDir& operator=(const GameDir&) = delete;

  // Texts in UTF-8, as the platform layer takes them.
  std::string Path() const;
  std::string PathOf(const std::string& name) const;
  void Put(const std::string& name, const Bytes& bytes) const;
  bool Exists(const std::string& name) const;
  std::string Read(const std::string& name) const;  // whole file, bytes as they are
  std::map<std::string, std::string> Files() const { return FolderFiles(Path()); }

 private:
  std::filesystem::path dir_;
};

// Makes every write to the listing at `path` fail, as on a full disk: the run's outputs are
// the real files, but that one's sink refuses every byte.
void FailWritesTo(TRunContext& run, const std::string& path);

// The loose files of a test folder, looked at afresh on every read, so that a test can
// change the folder after binding it to a context.
class LiveFolderSource : public TGameSource {
 public:
  explicit LiveFolderSource(std::string folder) : folder_(std::move(folder)) {}
  std::optional<TInputFile> Read(std::string_view name, uint64_t maxBytes,
                                 const TSourceReport& report) const override;

 private:
  std::string folder_;
};

// The vocabulary files of a small game: every file a run needs, well formed.
struct VocabSet {
  std::vector<std::pair<std::string, uint16_t>> words = {{"look", 0x025}, {"tree", 0x456}};
  std::vector<uint16_t> classScripts;  // class number -> script number
  std::vector<std::string> selectors = {"species", "superClass", "-info-", "name", "x", "y"};
  std::vector<std::string> kernels = {"Load", "UnLoad", "DrawPic"};
  void WriteTo(const GameDir& dir) const;
};

// The files of a small game laid out as `settings` read them: the word list only when it is
// read (VOCAB.000, or VOCAB.900 in the later layout), VOCAB.999 in its layout, and three
// scripts (a class with a method that calls kernel functions, an instance of it, a room with
// strings, a said spec of the words look and tree, and locals), carrying the
// leading word of early scripts and their doubled selector numbers when scripts are early.
using GameFiles = std::vector<std::pair<std::string, Bytes>>;
GameFiles GenerationGame(const TGenerationSettings& settings);
void PutFiles(const GameDir& dir, const GameFiles& files);

struct RunResult {
  TRunOutcome outcome = roCompleted;
  std::vector<std::string> messages;
  std::vector<std::string> statuses;
  std::vector<std::string> detections;  // what a detecting run decided, as the line says it
};

// Runs the disassembly as a front end would, collecting messages and status texts.
RunResult Run(const std::string& game, const std::string& output, TSciVersion version = svSci0);
RunResult Run(TRunState& state, const std::string& game, const std::string& output);
// A run that decides the generation from the game's files, as "-g auto" does.
RunResult RunDetecting(const std::string& game, const std::string& output);

}  // namespace vl::test
