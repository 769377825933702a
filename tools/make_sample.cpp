// Writes the sample game (vocabulary files and scripts) into a folder.
//   make_sample [FOLDER]    (default: samples/game)
#include <cstdio>
#include <exception>
#include <string>

#include "tools/sample_game.hpp"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: make_sample [FOLDER]\n");
    return 64;
  }
  const std::string folder = argc == 2 ? argv[1] : "samples/game";
  try {
    vl::sample::WriteSampleGame(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample: %s\n", e.what());
    return 1;
  }
  std::printf("Sample game written to %s\n", folder.c_str());
  return 0;
}
