#pragma once
// Games of widely varying structure, made from a seed: every order of declarations and
// sections, superclasses present, absent, out of the class table's range and in scripts that
// are missing, methods that share their code or start inside or outside it, odd block sizes
// and counts, long names, early-generation scripts, games of split scripts (heaps alone,
// unsorted relocation tables, halves of many kilobytes), and packages of several layouts. The same
// seed always gives the same files, on every platform. Used to compare the listings of two
// builds (scripts/compare-builds.sh) and as fuzzing seeds.
#include <cstdint>
#include <map>
#include <string>

#include "testkit/builder.hpp"

namespace vl::testkit {

// Every file of the game of `seed`, by name, as extracted files.
std::map<std::string, Bytes> VariedGameFiles(uint32_t seed);

// Writes the game of `seed` into `folder`: as extracted files, or (for some seeds) as a
// resource package with a few of the files left loose beside it as patches.
void WriteVariedGame(const std::string& folder, uint32_t seed);

}  // namespace vl::testkit
