// A whole run of a split generation over a fuzzed script and heap pair beside a split
// sample twin's other files. The input packs the two files (packed_game.hpp); bit 0 of its
// first byte picks the number they take: 2 (a script whose class is read by others) or 0
// (the globals, listed last); bit 1 the generation: "1.001.000+" with the SCI1.1 twin, or
// "2.000.000+" (two-byte frames) with the SCI2 twin.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_run.hpp"
#include "fuzz/packed_game.hpp"
#include "tools/sample_game_sci2.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  static const std::map<std::string, std::vector<uint8_t>> twin = sample::SplitSampleFiles();
  static const std::map<std::string, std::vector<uint8_t>> sci2Twin = sample::Sci2SampleFiles();
  const fuzz::TPackedGame game = fuzz::Unpack(data, size, 2);
  const unsigned number = game.generation & 1 ? 0 : 2;
  const bool sci2 = (game.generation & 2) != 0;
  TMemorySource files;
  for (const auto& [name, bytes] : sci2 ? sci2Twin : twin)
    if (name != sample::Format3("script.", number) && name != sample::Format3("heap.", number)) files.Put(name, bytes);
  if (game.files.size() > 0 && game.files[0]) files.Put(sample::Format3("script.", number), *game.files[0]);
  if (game.files.size() > 1 && game.files[1]) files.Put(sample::Format3("heap.", number), *game.files[1]);
  fuzz::RunGame(files, sci2 ? svSci2 : svSci11);
  return 0;
}
