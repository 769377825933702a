// make_varied_games OUT COUNT [FIRST_SEED]: writes COUNT games of varied structure into
// OUT/game-NNNN (one folder per seed, FIRST_SEED onwards), for comparing two builds' listings.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "testkit/varied_game.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_varied_games OUT COUNT [FIRST_SEED]\n");
    return 64;
  }
  const std::string out = argv[1];
  const unsigned long count = std::strtoul(argv[2], nullptr, 10);
  const unsigned long first = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1;
  try {
    for (unsigned long i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/game-%04lu", first + i);
      vl::testkit::WriteVariedGame(out + name, static_cast<uint32_t>(first + i));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_varied_games: %s\n", e.what());
    return 1;
  }
  return 0;
}
