#pragma once
// Whole runs for the fuzz targets: the game's files come from memory, the listings go to
// one output folder, and every run is checked for what must hold whatever the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/run_state.hpp"
#include "base/game_source.hpp"

namespace vl::fuzz {

// Aborts, naming the rule, when `condition` does not hold: a finding for the fuzzer.
void Check(bool condition, const char* rule);

// The one folder fuzzed runs write their listings to (on tmpfs where there is one).
const std::string& OutputFolder();

// Runs a whole disassembly over `files` and aborts when the run broke a rule: the output
// folder reported missing, or listings out of proportion to the files.
void RunGame(const TMemorySource& files, TSciVersion version);
// The same with the settings given, or decided from the files when `detects` is set.
void RunGame(const TMemorySource& files, const TGenerationSettings& settings, bool detects = false);

// What a run wrote into the output folder.
struct TWritten {
  uint64_t bytes = 0;
  uint64_t listings = 0;
};
// Runs `run` (its source and settings bound by the caller) into the output folder, aborts
// when it reports the folder missing, and empties the folder again for the next run.
TWritten RunAndEmpty(TRunState& run);

TSciVersion GenerationOf(unsigned byte);

// A whole run over `fixed` and the files the input packs (packed_game.hpp lays them out),
// named `names` in their order, in the generation the input's first byte picks.
void RunPackedFiles(const uint8_t* data, size_t size, const TMemorySource& fixed,
                    const std::vector<std::string>& names);

}  // namespace vl::fuzz
