#pragma once
// --source's proof: the source the decompiler wrote is compiled back and compared with the
// script it came from, routine by routine and whole. A routine that does not come back
// identical gets a comment in the source saying what differs.
#include <cstdint>
#include <string>
#include <vector>

#include "compile/game_names.hpp"
#include "decompile/script_model.hpp"

namespace vl {

struct TCompileBack {
  uint64_t identical = 0;  // routines whose compiled bytes are those they were made from
  bool scriptIdentical = false;
};

// Takes the script's model, its original file (header included; for a split script the
// script resource), the source and the game's names. Compiles the source, compares, and
// marks each routine that differs in `source` with a comment line before its head.
TCompileBack CompileBack(const decompile::TScriptModel& model, const std::vector<uint8_t>& original,
                         const std::vector<uint8_t>& originalHeap, std::string& source,
                         const compile::TGameNames& names, bool split, bool wideFrames = false);

}  // namespace vl
