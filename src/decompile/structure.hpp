#pragma once
// Takes one routine's instructions (routine_code.hpp). Gives its body as statements over
// expression nodes (ir.hpp): one walk over the code that structures and simulates at once.
// The accumulator, the stack and pprev's operand are locations whose values are nodes; a
// value left in the accumulator becomes a statement when something overwrites it, and a
// condition, if or switch whose value the next instruction reads becomes an expression.
// Control structure comes from the code's own shapes (the format note's table): an if from
// a branch forward, a loop from the last jump back to a head, a switch from the dup of a
// value on the stack; jumps to a loop's head or exit are continue and break by level.
// Every instruction the walk uses is journalled, so the caller can check that each is
// accounted for exactly once. A shape it cannot read makes it fail with the offset and a
// reason: the caller writes the routine as (asm …).
#include <cstdint>
#include <string>
#include <vector>

#include "decompile/ir.hpp"
#include "decompile/routine_code.hpp"
#include "decompile/script_model.hpp"

namespace vl::decompile {

struct TStructured {
  std::vector<TNode> pool;
  TKidArena kids;  // the children of the pool's nodes that have more than three
  TNodeId body = kNoNode;   // a Block
  bool ok = false;
  uint16_t failAt = 0;
  std::string why;
  uint32_t temps = 0;       // from link
  uint32_t params = 0;      // highest parameter number used
  bool usesRest = false;
  std::vector<uint32_t> uses;  // per instruction: how many times the walk took it
  std::vector<uint16_t> calls;  // offsets of the procedures of this script the routine calls
  bool reusesAccumulator = false;  // the original compiler's habit was read (a second read)
  // The asm regions' reasons: the index of the region's first instruction (an Asm node's
  // value; its aux is the index past its last), where the walk failed and why.
  struct TAsmReason {
    int first = 0;
    uint16_t at = 0;
    const char* why = "";
  };
  std::vector<TAsmReason> asmReasons;
  // As a fresh one, keeping the room of its lists.
  void Clear() {
    pool.clear();
    kids.Clear();
    body = kNoNode;
    ok = false;
    failAt = 0;
    why.clear();
    temps = params = 0;
    usesRest = false;
    uses.clear();
    calls.clear();
    reusesAccumulator = false;
    asmReasons.clear();
  }
};

// Never throws for bad code: a failure is told in `ok`, `failAt` and `why`.
void StructureRoutine(const TScriptModel& model, const TRoutineCode& code, TStructured& out);

}  // namespace vl::decompile
