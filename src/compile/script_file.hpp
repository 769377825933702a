#pragma once
// Compiled routines and data -> the script file, in the fan compiler's layout.
#include <cstdint>
#include <vector>

#include "compile/codegen.hpp"
#include "compile/compile.hpp"
#include "compile/layout.hpp"

namespace vl::compile {

struct TScriptParts {
  const TScriptAst& ast;
  TResolver& resolver;
  TCodeGenerator& generator;
  TDataPool& pool;
  std::vector<TRoutineCode>& routines;          // file order
  std::vector<std::pair<size_t, size_t>> methodOf;  // per object: first routine, count
  std::vector<size_t> procedureRoutine;         // per procedure: its routine
  TCodePolicy policy;
  const TInstructionLayouts* layouts = &InstructionLayouts;
};

// Takes the routines in file order and the script's declarations. Gives the file's bytes,
// resource header first, and each routine's place; reports what the format cannot hold.
std::vector<TOutputFile> WriteBlockScript(TScriptParts& parts, TDiagnostics& diag, std::vector<TRoutineBytes>& routines);
// The same in the split layout (SCI1.1): NNN.scr and NNN.hep.
std::vector<TOutputFile> WriteSplitScript(TScriptParts& parts, TDiagnostics& diag, std::vector<TRoutineBytes>& routines);

}  // namespace vl::compile
