// A whole run over a fuzzed class table (VOCAB.996) and four fuzzed scripts (script.000 to
// script.003, packed as packed_game.hpp lays out) with the sample game's other vocabulary
// files: the class scan walks the fuzzed scripts, then each is disassembled with the class
// templates read from its neighbours.
#include <cstddef>
#include <cstdint>

#include "fuzz/fixed_game.hpp"
#include "fuzz/packed_game.hpp"
#include "fuzz/fuzz_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  static const std::vector<std::string> kNames = {"VOCAB.996", "script.000", "script.001", "script.002",
                                                  "script.003"};
  static const TMemorySource vocabulary = [] {
    TMemorySource source;
    for (const char* name : {"VOCAB.000", "VOCAB.997", "VOCAB.999"}) fuzz::PutSample(source, name);
    return source;
  }();
  fuzz::RunPackedFiles(data, size, vocabulary, kNames);
  return 0;
}
