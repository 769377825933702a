// A whole run over a fuzzed VOCAB.900 with the sample game's other files (no VOCAB.000):
// the input's first byte says whether the run is told to read it as the word list (even) or
// decides from the files (odd); the rest is the file.
#include <cstddef>
#include <cstdint>

#include "fuzz/fixed_game.hpp"
#include "fuzz/fuzz_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  if (size == 0) return 0;
  static const TMemorySource others = [] {
    TMemorySource source;
    for (const auto& [name, bytes] : fuzz::SampleFiles())
      if (name != "VOCAB.000") source.Put(name, bytes);
    return source;
  }();
  TMemorySource files = others;
  files.Put("VOCAB.900", std::vector<uint8_t>(data + 1, data + size));
  TGenerationSettings settings = SettingsOf(svSci0);
  settings.WordListInVocab900 = true;
  fuzz::RunGame(files, settings, (data[0] & 1) != 0);
  return 0;
}
