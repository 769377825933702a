// A whole run over one fuzzed script file and the sample game's vocabulary, laid out as
// OneScriptGame says (the first header byte picks the generation).
#include <cstddef>
#include <cstdint>

#include "fuzz/fixed_game.hpp"
#include "fuzz/fuzz_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  fuzz::RunGame(fuzz::OneScriptGame(data, size), fuzz::GenerationOf(size > 0 ? data[0] : 1));
  return 0;
}
