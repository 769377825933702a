// Writes the sample game (vocabulary files and scripts) into a folder, or its split-script
// twin, packed as shipped.
//   make_sample [FOLDER]            (default: samples/game)
//   make_sample --sci11 [FOLDER]    (default: samples/game-sci11)
//   make_sample --sci2 [FOLDER]     (default: samples/game-sci2)
#include <cstdio>
#include <exception>
#include <string>

#include "tools/sample_game.hpp"
#include "tools/sample_game_sci11.hpp"
#include "tools/sample_game_sci2.hpp"

int main(int argc, char** argv) {
  const bool split = argc >= 2 && std::string(argv[1]) == "--sci11";
  const bool sci2 = argc >= 2 && std::string(argv[1]) == "--sci2";
  const int rest = argc - (split || sci2 ? 2 : 1);
  if (rest > 1) {
    std::fprintf(stderr, "usage: make_sample [--sci11 | --sci2] [FOLDER]\n");
    return 64;
  }
  const std::string folder = rest == 1 ? argv[argc - 1]
                             : split   ? "samples/game-sci11"
                             : sci2    ? "samples/game-sci2"
                                       : "samples/game";
  try {
    if (sci2)
      vl::sample::WriteSci2SampleGame(folder);
    else if (split)
      vl::sample::WriteSplitSampleGame(folder);
    else
      vl::sample::WriteSampleGame(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample: %s\n", e.what());
    return 1;
  }
  std::printf("Sample game written to %s\n", folder.c_str());
  return 0;
}
