#pragma once
// The decompiler's pipeline for one script: the model (script_model.hpp), its routines
// (routine_code.hpp), each routine structured (structure.hpp) with the accounting check
// (every instruction of the routine held exactly once, else the routine is written as
// (asm …)), then the text (print.hpp). Bounded: the text of a script is cut at a limit
// proportional to its bytes.
#include <cstdint>
#include <string>

#include "base/text_marks.hpp"
#include "decompile/print.hpp"
#include "decompile/script_model.hpp"

namespace vl::decompile {

// The longest source a script of `bytes` bytes may give.
inline uint64_t SourceLimit(uint64_t bytes) { return 64 * bytes + 4096; }

// Decompiles the script into `out` (appended). Returns false when the text was cut at its
// limit. With `marks`, reports in text order what the text names and declares
// (base/text_marks.hpp): routine heads (mkProc, mkMethod: the code offset), declarations
// (mkDecl: the object's ordinal in the script, `extra` 1 for a class), classes and instances
// named (mkClassRef: the class number; mkObjectRef: the object's ordinal), selectors
// (mkSelector: a send's and a #literal's `extra` 4, a property declaration's 3), kernel
// functions (mkKernel), procedure calls (mkCall: an offset of this script; mkProcRef: another
// script's, `extra` that script), globals (mkGlobal: `extra` bit 0 read, bit 1 written),
// locals used (mkLocalVar) and declared (mkLocal, one slot each). Each mark's range counts
// bytes from where `out` stood when the call began (the file's first byte); a text cut at
// its limit keeps the marks that end before the cut. Without a sink nothing is kept.
bool DecompileScript(const TScriptModel& model, const TNameContext& names, std::string& out, TSourceStats& stats,
                     TMarkSink* marks = nullptr);

// The summary line of a run: "vesperline: source: R routines, S structured, A asm blocks (P% of
// the code bytes)", P being the share of the routines' code bytes written in structured form.
std::string SummaryLine(const TSourceStats& stats);

}  // namespace vl::decompile
