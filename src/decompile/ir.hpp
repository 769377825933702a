#pragma once
// The decompiler's stage types: expression and statement nodes of one routine in a pool
// (indices, not pointers), and the routine's result. Nothing here knows the language's text.
#include <cstdint>
#include <string>
#include <vector>

namespace vl::decompile {

using TNodeId = int32_t;
inline constexpr TNodeId kNoNode = -1;

enum class TNodeKind : uint8_t {
  // values
  Num,       // value; flag: written in the word form although a byte would do
  Var,       // op: 0 global, 1 local, 2 temporary, 3 parameter; value: number; kids[0]: index
  Prop,      // value: byte offset of the property
  Self,
  ClassRef,  // value: class number
  Address,   // value: lofsa/lofss address (string, said spec, object)
  VarAddress,  // lea: op variable type, value number, kids[0] index when indexed
  Rest,      // value: first parameter
  PrevRef,   // pprev: kids[0] the previous comparison's right operand
  DupRef,    // dup of the switch value
  Call,      // op: 0 local procedure (value offset), 1 kernel (value), 2 extern (value script, aux export)
  Send,      // kids[0] receiver (Self, SuperRef or any value), kids[1..] messages
  SuperRef,  // value: class number
  Message,   // value: selector; kids: arguments
  Unary,     // op: opcode (bnot, neg, not)
  Binary,    // op: opcode (add … ule?); kids: operands (a comparison may have more)
  And, Or, Not,
  Assign,    // op: 0 =, else the opcode of the compound operator; kids[0] target, kids[1] value
  IncDec,    // op: 1 ++, 2 --; kids[0] target
  // control
  Block,     // kids: statements
  If,        // kids[0] cond, kids[1] then (Block), kids[2] else (Block) or none; flag: cond style
  Switch,    // kids[0] value, then Case nodes
  Case,      // kids[0] case value (or kNoNode for else), kids[1] Block
  Loop,      // op: 0 repeat, 1 while, 2 for; kids[0] cond or none, kids[1] Block, kids[2] init, kids[3] step
  Break,     // value: levels
  Continue,  // value: levels
  BreakIf, ContIf,  // kids[0] cond; value: levels
  Return,    // kids[0] value or none
  Asm,       // value: first instruction index, aux: past the last; text: why
};

struct TNode {
  TNodeKind kind = TNodeKind::Num;
  uint8_t op = 0;
  bool flag = false;
  bool effects = false;  // evaluating it changes something (call, send, assignment …)
  int32_t value = 0;
  int32_t aux = 0;
  std::vector<TNodeId> kids;
};

}  // namespace vl::decompile
