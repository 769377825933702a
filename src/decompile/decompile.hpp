#pragma once
// The decompiler's pipeline for one script: the model (script_model.hpp), its routines
// (routine_code.hpp), each routine structured (structure.hpp) with the accounting check
// (every instruction of the routine held exactly once, else the routine is written as
// (asm …)), then the text (print.hpp). Bounded: the text of a script is cut at a limit
// proportional to its bytes.
#include <cstdint>
#include <string>

#include "decompile/print.hpp"
#include "decompile/script_model.hpp"

namespace vl::decompile {

// The longest source a script of `bytes` bytes may give.
inline uint64_t SourceLimit(uint64_t bytes) { return 64 * bytes + 4096; }

// Decompiles the script into `out` (appended). Returns false when the text was cut at its
// limit.
bool DecompileScript(const TScriptModel& model, const TNameContext& names, std::string& out, TSourceStats& stats);

// The summary line of a run: "vesperline: source: R routines, S structured, A asm blocks (P% of
// the code bytes)", P being the share of the routines' code bytes written in structured form.
std::string SummaryLine(const TSourceStats& stats);

}  // namespace vl::decompile
