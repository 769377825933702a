#include "fuzz/fuzz_run.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include <unistd.h>

#include "fuzz/packed_game.hpp"
#include "platform/files.hpp"

namespace vl::fuzz {
namespace {

// A folder of its own for the process, removed with everything in it at exit.
struct TOutputFolder {
  std::string path;
  TOutputFolder() {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path base =
        std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
    const std::filesystem::path dir = base / ("vesperline-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    path = dir.string();
  }
  ~TOutputFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

void Check(bool condition, const char* rule) {
  if (condition) return;
  std::fprintf(stderr, "fuzzed run broke a rule: %s\n", rule);
  std::abort();
}

const std::string& OutputFolder() {
  static const TOutputFolder folder;
  return folder.path;
}

TSciVersion GenerationOf(unsigned byte) {
  static constexpr TSciVersion kVersions[] = {svEarlySci0, svSci0, svSci1};
  return kVersions[byte % 3];
}

TWritten RunAndEmpty(TRunState& run) {
  const TRunOutcome outcome = run.RunDisassembly(OutputFolder(), OutputFolder());
  Check(outcome != roDirectoryMissing, "the output folder is there");
  TWritten written;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(OutputFolder(), ec)) {
    written.bytes += entry.file_size(ec);
    ++written.listings;
    std::filesystem::remove(entry.path(), ec);
  }
  return written;
}

void RunGame(const TMemorySource& files, TSciVersion version) { RunGame(files, SettingsOf(version)); }

void RunGame(const TMemorySource& files, const TGenerationSettings& settings, bool detects) {
  static TRunState run;  // reused from run to run, as the window does
  run.Generation = settings;
  run.DetectsGeneration = detects;
  run.OpenGame = [&files](const std::string&) { return std::make_unique<TMemorySource>(files); };
  run.OnDiagnostic = [](const std::string&) {};
  // Each listing keeps to the limit of the one file it is made from, so all of them
  // together keep to the limit of all the files.
  const TWritten written = RunAndEmpty(run);
  Check(written.bytes <= kListingBytesPerInputByte * files.TotalBytes() + kListingAllowance * written.listings,
        "output stays in proportion to input");
}

void RunPackedFiles(const uint8_t* data, size_t size, const TMemorySource& fixed,
                    const std::vector<std::string>& names) {
  const TPackedGame game = Unpack(data, size, names.size());
  TMemorySource files = fixed;
  for (size_t i = 0; i < names.size(); ++i)
    if (game.files[i]) files.Put(names[i], *game.files[i]);
  RunGame(files, GenerationOf(game.generation));
}

}  // namespace vl::fuzz
