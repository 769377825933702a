#include "bytecode/routine.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/compiler.hpp"
#include "bytecode/annotate.hpp"

namespace vl {

const char* VariableTypeName(uint8_t type) {
  switch (type & 0x16) {
    case 0x00: return "varGLOBAL";
    case 0x02: return "varLOCAL";
    case 0x04: return "varTEMP";
    case 0x06: return "varPARAM";
    case 0x10: return "varGLOBALA";
    case 0x12: return "varLOCALA";
    case 0x14: return "varTEMPA";
    default: return "varPARAMA";
  }
}

TTextWriter& WritePropertyName(TTextWriter& out, const TScriptContext& ctx, int32_t e,
                               const TObjectRecord* owner, bool isInstance) {
  switch (e) {
    case -12: return out.Put("objectType");
    case -10: return out.Put("objectSize");
    case -6: return out.Put("objectLocal");
    case -4: return out.Put("objectFunctionArea");
    case -2: return out.Put("objectTotalProperties");
    case 0: return out.Put("objectSpecies");
    case 2: return out.Put("objectSuperclass");
    case 4: return out.Put("objectInfo");
    case 6: return out.Put("objectName");
    default: break;
  }
  const int32_t p = (e - 8) >> 1;  // rounded toward minus infinity
  if (owner && p >= 0) {
    // A class names its own properties; an instance those of its class's template.
    const std::vector<uint16_t>& selectors =
        isInstance ? ctx.superclass.propertySelectors : owner->propertySelectors;
    if (static_cast<size_t>(p) < selectors.size())
      return WriteSelectorName(out, ctx.vocab, selectors[static_cast<size_t>(p)]);
  }
  return out.Put("property[").Dec(p).Put(']');
}

namespace {

// How each instruction byte's line is made, worked out once from the opcode table.
enum TLineForm : uint8_t {
  lfBare,    // the mnemonic alone (no operands)
  lfRet,     // ret: the mnemonic alone, and maybe the routine's end
  lfValue,   // one value operand: ldi, pushi, &rest and the variable accesses
  lfBranch,  // bt, bnt, jmp: the target's label
  lfSend,    // send, self: the argument byte count, and an empty line
  lfCallk,   // callk: the kernel's name and the argument byte count, and an empty line
  lfOther,   // the rest, written out of line from a whole decoded instruction
};
struct alignas(32) TLinePlan {  // 32 bytes: found by a shift
  char start[16] = {};  // "\t\t    " and the mnemonic, zero-padded: copied whole
  uint8_t startLength = 0;
  uint8_t length = 1;  // the instruction's
  TLineForm form = lfOther;
  TOperandField operand;   // the first operand
  TOperandField operand2;  // the second one (lfCallk)
  std::string_view Start() const { return std::string_view(start, startLength); }
};
static_assert(sizeof(TLinePlan) == 32);

std::array<TLinePlan, 256> MakeLinePlans() {
  std::array<TLinePlan, 256> plans{};
  for (size_t b = 0; b < plans.size(); ++b) {
    const uint8_t opcode = OpcodeOf(static_cast<uint8_t>(b));
    const TOpcodeInfo& info = OpcodeTable[opcode];
    TLinePlan& plan = plans[b];
    const std::string line = "\t\t    " + std::string(info.name);
    plan.startLength = static_cast<uint8_t>(std::min(line.size(), sizeof plan.start));
    std::memcpy(plan.start, line.data(), plan.startLength);
    plan.length = InstructionLayouts[b].length;
    plan.operand = InstructionLayouts[b].operands[0];
    plan.operand2 = InstructionLayouts[b].operands[1];
    if (opcode == opRet)
      plan.form = lfRet;
    else if (info.kind == okNone)
      plan.form = lfBare;
    else if (info.kind == okValue || opcode == opLdi || opcode == opPushi || opcode >= opFirstVariable)
      plan.form = lfValue;
    else if (opcode == opBt || opcode == opBnt || opcode == opJmp)
      plan.form = lfBranch;
    else if (opcode == opSend || opcode == opSelf)
      plan.form = lfSend;
    else if (opcode == opCallk)
      plan.form = lfCallk;
  }
  return plans;
}

const std::array<TLinePlan, 256> kLinePlans = MakeLinePlans();

void WriteTemporaries(TTextWriter& out, uint32_t n) {
  out.Put("(var");
  for (uint32_t i = 0; i < n && i <= 10; ++i) {
    out.Put(" temp").Dec(i);
    if (i != n - 1) out.Put(',');
    if (i % 8 == 7) out.Put("\n\t\t    ");
  }
  if (n > 10) out.Put(" temps[").Dec(n - 10).Put(']');
  out.Put(')');
}

void WriteCallTarget(TTextWriter& out, const TScriptContext& ctx, uint16_t t) {
  const TScriptImage& im = ctx.image;
  const char* kind = " proc_";
  if (t < im.codeStart || t >= im.codeEnd) {
    kind = " err_";
  } else {
    for (const TRoutineEntry& entry : im.routines) {
      if (entry.start == t && entry.isMethod) {
        kind = " method_";
        break;
      }
    }
  }
  out.Put(kind).Hex(t, 4);
}

void WriteClass(TTextWriter& out, const TScriptContext& ctx, uint32_t c) {
  if (const std::string_view* name = SpeciesName(ctx.vocab, c))
    out.Put(' ').Raw(*name);
  else
    out.Put(" $").Hex(c);
}

// The lines that are more than a mnemonic and one number: link, calls, classes, lea,
// loaded addresses and property names. Kept out of line, away from the common lines.
VL_NOINLINE void WriteOtherInstruction(TTextWriter& out, TScriptContext& ctx, const TInstruction& ins,
                                       const TObjectRecord* owner, bool isInstance) {
  const auto& op = ins.operands;
  if (ins.opcode == opLink) {
    out.Put("\t\t");
    WriteTemporaries(out, static_cast<uint32_t>(op[0]));
    out.Put('\n');
    return;
  }
  out.Put(kLinePlans[ins.instructionByte].Start());
  switch (ins.opcode) {
    case opCall:
      WriteCallTarget(out, ctx, ins.RelativeTarget());
      out.Put(' ').Dec(op[1]);
      break;
    case opCallb:
      out.Put(" public_000_").Hex(static_cast<uint32_t>(op[0]), 4).Put(' ').Dec(op[1]);
      break;
    case opCalle:
      out.Put(' ').Dec(op[0]).Put(" public_").Dec(op[0], 3).Put('_');
      out.Hex(static_cast<uint32_t>(op[1]), 4).Put(' ').Dec(op[2]);
      break;
    case opRet:
      break;
    case opClass:
      WriteClass(out, ctx, static_cast<uint32_t>(op[0]));
      break;
    case opSuper:
      WriteClass(out, ctx, static_cast<uint32_t>(op[0]));
      out.Put(' ').Dec(op[1]);
      break;
    case opLea:
      out.Put(' ').Put(VariableTypeName(static_cast<uint8_t>(op[0] & 0xFF)));
      out.Put(' ').Dec(op[1], ins.byteForm ? 2 : 4);
      break;
    case opLofsa:
    case opLofss: {
      const uint16_t a = ins.RelativeTarget();
      out.Put(' ');
      if (!WriteAddressNote(out, ctx, a)) out.Put("code_").Hex(a, 4);
      break;
    }
    default:  // pToa .. dpTos
      WritePropertyName(out.Put(' '), ctx, op[0], owner, isInstance);
      break;
  }
  out.Put('\n');
}

// Room for the line of an instruction whose plan has a form other than lfOther, with a
// selector name of up to kNameRoom bytes; a longer name is written on its own.
constexpr size_t kNameRoom = 48;
constexpr size_t kPlannedLineRoom = sizeof(TLinePlan::start) + kValueOperandRoom + kNameRoom + 8;
// A label's line: "  code_XXXX:\n".
constexpr size_t kLabelLineRoom = 16;
static_assert(kLabelLineRoom + kPlannedLineRoom <= TTextWriter::kMaxReserve);

// Writes that line at `at`, with room for kPlannedLineRoom bytes, from its first operand,
// the second one (`second()`, asked for by lfCallk alone) and the offset after it. Returns
// the cursor's new place, or null when the line had to be finished through `out` itself
// (the cursor's text is committed then).
template <typename TSecond>
VL_ALWAYS_INLINE inline char* PutPlannedLine(TTextWriter& out, char* at, TScriptContext& ctx,
                                             const TLinePlan& plan, uint8_t instructionByte, int32_t operand,
                                             const TSecond& second, uint16_t next) {
  using W = TTextWriter;
  std::memcpy(at, plan.start, sizeof plan.start);
  at += plan.startLength;
  switch (plan.form) {
    case lfValue: {
      const uint8_t opcode = OpcodeOf(instructionByte);
      const auto v = static_cast<uint16_t>(operand);
      at = PutValueOperand(at, ctx, opcode, v);
      if (NamesSelector(ctx, opcode, v)) {
        const std::string_view name = ctx.vocab.selectors[ctx.vocab.halvesSelectors ? v >> 1 : v];
        if (name.size() > kNameRoom) {
          out.Commit(at);
          out.Raw(name).Put('\n');
          return nullptr;
        }
        at = W::PutAt(at, name);
      }
      *at++ = '\n';
      return at;
    }
    case lfBranch:
      return W::PutAt(W::Hex4At(W::PutAt(at, " code_"), static_cast<uint16_t>(next + operand)), "\n");
    case lfSend:
      return W::PutAt(W::DecAt(W::PutAt(at, " "), operand), "\n\n");
    case lfCallk: {
      const int32_t operand2 = second();
      if (const std::string_view* name = KernelName(ctx.vocab, static_cast<uint32_t>(operand))) {
        if (name->size() > kNameRoom) {
          out.Commit(at);
          out.Put(' ').Raw(*name).Put(' ').Dec(operand2).Put("\n\n");
          return nullptr;
        }
        at = W::PutAt(W::PutAt(at, " "), *name);
      } else {
        at = W::PutAt(W::DecAt(W::PutAt(at, IsByteForm(instructionByte) ? " Kernel[" : " kernel["), operand), "]");
      }
      return W::PutAt(W::DecAt(W::PutAt(at, " "), operand2), "\n\n");
    }
    default:
      *at++ = '\n';
      return at;
  }
}

}  // namespace

void WriteInstruction(TTextWriter& out, TScriptContext& ctx, const TInstruction& ins,
                      const TObjectRecord* owner, bool isInstance) {
  const TLinePlan& plan = kLinePlans[ins.instructionByte];
  if (plan.form == lfOther)
    WriteOtherInstruction(out, ctx, ins, owner, isInstance);
  else if (char* at = PutPlannedLine(out, out.Reserve(kPlannedLineRoom), ctx, plan, ins.instructionByte,
                                      ins.operands[0], [&] { return ins.operands[1]; }, ins.Next()))
    out.Commit(at);
}

std::string InstructionText(TScriptContext& ctx, const TInstruction& ins,
                            const TObjectRecord* owner, bool isInstance) {
  return WrittenText([&](TTextWriter& out) { WriteInstruction(out, ctx, ins, owner, isInstance); });
}

void DisassembleRoutine(TScriptContext& ctx, uint16_t methodIndex, const TObjectRecord* owner,
                        bool isInstance) {
  TScriptImage& im = ctx.image;
  uint16_t start = im.cursor;
  if (owner)
    start = methodIndex < owner->methodOffsets.size() ? owner->methodOffsets[methodIndex] : 0;
  if (owner) {
    for (TRoutineEntry& entry : im.routines) {
      if (entry.start == start) {
        entry.isMethod = true;
        break;
      }
    }
  }
  uint16_t maxForward = 0;
  const TByteView bytes = im.Bytes();
  const uint8_t* raw = bytes.Data();
  const uint32_t size = im.dataSize;
  TTextWriter& out = im.listing;
  uint16_t position = start;
  // After an instruction's line, with the offset after it: a branch may reach further
  // forward; a ret ends the routine unless some branch reaches past it.
  const auto endsRoutine = [&](TLineForm form, uint16_t next, int32_t operand) {
    if (form == lfBranch) {
      const auto target = static_cast<uint16_t>(next + operand);
      if (target < im.codeEnd && target > maxForward) maxForward = target;
      return false;
    }
    return form == lfRet && maxForward < next;
  };
  // The common lines are written in runs through a cursor of this loop's own, committed
  // only when the run's room is used up, the listing passes its limit, or a line is
  // written through the writer itself. Null while no room is held.
  char* at = nullptr;
  uintptr_t stop = 0;
  const auto commit = [&] {
    if (at) out.Commit(at);
    at = nullptr;
  };
  while (position < size) {
    if (!at) {
      // A listing cut at its limit ends the routine: the rest would not be written anyway.
      if (out.Cut()) break;
      at = out.ReserveRun(kLabelLineRoom + kPlannedLineRoom, stop);
    }
    if (im.labelMap.Test(position)) {
      using W = TTextWriter;
      at = W::PutAt(W::Hex4At(W::PutAt(at, "  code_"), position), ":\n");
    }
    const uint8_t instructionByte = raw[position];
    const TLinePlan& plan = kLinePlans[instructionByte];
    if (plan.form != lfOther && position + decode_detail::kLongestInstruction <= size) {
      // The common lines, away from the data's end: only the first operand is needed.
      const auto next = static_cast<uint16_t>(position + plan.length);
      const int32_t operand = plan.operand.Extend(raw[position + 1] | raw[position + 2] << 8);
      const auto second = [&] {
        return plan.operand2.From(raw[position + 1] | raw[position + 2] << 8 | raw[position + 3] << 16);
      };
      at = PutPlannedLine(out, at, ctx, plan, instructionByte, operand, second, next);
      if (reinterpret_cast<uintptr_t>(at) > stop) commit();
      position = next;
      if (endsRoutine(plan.form, next, operand)) break;
      continue;
    }
    commit();
    const TInstruction ins = DecodeInstruction(bytes, position);
    WriteInstruction(out, ctx, ins, owner, isInstance);
    if (ins.truncated) {
      position = im.dataSize;
      break;
    }
    position = ins.Next();
    if (endsRoutine(plan.form, position, ins.operands[0])) break;
  }
  commit();
  im.decodePosition = position;
  if (owner) {
    // The method's bytes, and the offset just past them, are claimed.
    im.codeMap.SetRange(start, uint32_t{position} + 1);
  }
}

}  // namespace vl
