// A whole run over a game as shipped, every file of it from the input: a resource map,
// volumes 0 to 2 and one loose patch, laid out as packed_game.hpp lays out files; the first
// byte names the patch (script 0, 1 or 2, or VOCAB.996, 997 or 999). The files go through
// the real package source, and the run decides the generation itself ("-g auto") with two
// jobs. Besides the rules of every run (fuzz_run.cpp): each damaged resource is reported
// once, and all the listings together keep in proportion to the input (512 bytes for each
// byte a resource is stored in, plus 4 KiB each), however the resources are packed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "fuzz/fuzz_run.hpp"
#include "fuzz/packed_game.hpp"
#include "resource/game_folder_source.hpp"

namespace {

using namespace vl;

void Check(bool condition, const char* rule) {
  if (condition) return;
  std::fprintf(stderr, "fuzzed run broke a rule: %s\n", rule);
  std::abort();
}

constexpr const char* kPatchNames[] = {"script.000", "script.001", "script.002", "VOCAB.996", "VOCAB.997", "VOCAB.999"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::TPackedGame game = fuzz::Unpack(data, size, 5);
  const auto bytes = [&](size_t i) { return game.files[i].value_or(std::vector<uint8_t>{}); };
  uint64_t input = 0;
  for (const auto& file : game.files) input += file ? file->size() : 0;

  static TRunState run;  // reused from run to run, as the window does
  run.DetectsGeneration = true;
  run.Jobs = 2;
  run.OnDiagnostic = [](const std::string&) {};
  std::map<std::string, unsigned> said;
  run.OnMessage = [&](const std::string& text) { ++said[text]; };
  run.OpenGame = [&](const std::string&) -> std::unique_ptr<TGameSource> {
    auto loose = std::make_unique<TMemorySource>();
    if (game.files[4]) loose->Put(kPatchNames[game.generation % 6], *game.files[4]);
    auto volumes = std::make_unique<resource::TMemoryVolumes>();
    for (unsigned v = 0; v < 3; ++v)
      if (game.files[1 + v]) volumes->Put(v, *game.files[1 + v]);
    auto package = std::make_unique<resource::TResourcePackage>("RESOURCE.MAP", bytes(0), std::move(volumes));
    return std::make_unique<resource::TPackedGameSource>(std::move(loose), std::move(package));
  };
  const fuzz::TWritten written = fuzz::RunAndEmpty(run);
  run.OnMessage = nullptr;

  // A damaged resource says so in one line, once ("Unable to read/unpack script.012 from ...").
  for (const auto& [text, times] : said)
    if (text.rfind("** Warning: Unable to ", 0) == 0 && text.find(" from ") != std::string::npos)
      Check(times == 1, "each damaged resource is reported once");
  // Every stored byte serves one resource (a resource ends where the next begins), or two
  // where both kinds of header stand at one offset for two resources.
  Check(written.bytes <= 2 * kListingBytesPerInputByte * kUnpackedPerStoredByte * input +
                             kListingAllowance * written.listings,
        "output stays in proportion to the input as stored");
  return 0;
}
