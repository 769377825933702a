#pragma once
// Takes a script model. Gives its routines: every method of every object, then every
// procedure (code no method claims), each decoded from its start to its end by the listing's
// end rule (a ret ends the routine unless a branch reaches past it), never past its code
// range. Code that is only zero bytes after the last routine of a range is padding.
#include <cstdint>
#include <string>
#include <vector>

#include "bytecode/decode.hpp"
#include "decompile/script_model.hpp"

namespace vl::decompile {

enum class TRoutineKind : uint8_t { Method, Procedure };

struct TRoutineCode {
  TRoutineKind kind = TRoutineKind::Procedure;
  uint16_t start = 0, end = 0;  // end: the offset past the last instruction
  int object = -1;              // the method's object, index in the model
  int method = -1;              // index in the object's methods
  bool sameAsEarlier = false;   // a method whose code an earlier method starts at
  bool runsOff = false;         // ran into the end of its code range without an end
  std::vector<TInstruction> instructions;
  // Index of the instruction at `offset`, or -1.
  int IndexOf(uint16_t offset) const;
};

struct TScriptRoutines {
  std::vector<TRoutineCode> routines;  // methods in object order, then procedures by offset
  uint32_t paddingBytes = 0;
  // Routines of an earlier script past this one's count, kept with their room for the next.
  std::vector<TRoutineCode> spare;
};

// Decodes one routine at `start` inside the code range that holds it.
void DecodeRoutine(const TScriptModel& model, uint16_t start, TRoutineCode& out);
void FindRoutines(const TScriptModel& model, TScriptRoutines& out);

}  // namespace vl::decompile
