// A whole run over one fuzzed script file and the sample game's vocabulary. The file's
// first header byte (never read by the tool) picks the generation, its second whether it
// is script 0 (the game's globals) or script 1; classes 0 to 2 live in script 1 and class 3
// in script 0, so the class templates are read from the fuzzed file as well.
#include <cstddef>
#include <cstdint>

#include "fuzz/fixed_game.hpp"
#include "fuzz/fuzz_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  static const TMemorySource vocabulary = [] {
    TMemorySource source;
    for (const char* name : {"VOCAB.000", "VOCAB.997", "VOCAB.999"}) fuzz::PutSample(source, name);
    source.Put("VOCAB.996", testkit::ClassTableFile({1, 1, 1, 0}));
    return source;
  }();
  TMemorySource files = vocabulary;
  files.Put(size > 1 && (data[1] & 1) ? "script.000" : "script.001",
            std::vector<uint8_t>(data, data + size));
  fuzz::RunGame(files, fuzz::GenerationOf(size > 0 ? data[0] : 1));
  return 0;
}
