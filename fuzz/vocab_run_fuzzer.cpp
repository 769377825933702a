// A whole run over the four fuzzed vocabulary files (VOCAB.000, .996, .997, .999, packed
// as packed_game.hpp lays out) with the sample game's scripts 1 and 2, so that the class
// scan and every name lookup of a listing meet the fuzzed tables.
#include <cstddef>
#include <cstdint>

#include "fuzz/fixed_game.hpp"
#include "fuzz/packed_game.hpp"
#include "fuzz/fuzz_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  static const std::vector<std::string> kNames = {"VOCAB.000", "VOCAB.996", "VOCAB.997", "VOCAB.999"};
  static const TMemorySource scripts = [] {
    TMemorySource source;
    for (const char* name : {"script.001", "script.002"}) fuzz::PutSample(source, name);
    return source;
  }();
  fuzz::RunPackedFiles(data, size, scripts, kNames);
  return 0;
}
