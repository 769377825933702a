// A whole run of the split generation ("1.001.000+") over a fuzzed script and heap pair
// beside the split sample twin's other files. The input packs the two files (packed_game.hpp);
// its first byte picks the number they take: 2 (a script whose class is read by others) or
// 0 (the globals, listed last).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_run.hpp"
#include "fuzz/packed_game.hpp"
#include "tools/sample_game_sci11.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl;
  static const std::map<std::string, std::vector<uint8_t>> twin = sample::SplitSampleFiles();
  const fuzz::TPackedGame game = fuzz::Unpack(data, size, 2);
  const unsigned number = game.generation & 1 ? 0 : 2;
  TMemorySource files;
  for (const auto& [name, bytes] : twin)
    if (name != sample::Format3("script.", number) && name != sample::Format3("heap.", number)) files.Put(name, bytes);
  if (game.files[0]) files.Put(sample::Format3("script.", number), *game.files[0]);
  if (game.files[1]) files.Put(sample::Format3("heap.", number), *game.files[1]);
  fuzz::RunGame(files, svSci11);
  return 0;
}
