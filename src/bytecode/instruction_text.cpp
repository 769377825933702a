#include "bytecode/instruction_text.hpp"

#include <algorithm>
#include <string>

#include "bytecode/annotate.hpp"

namespace vl {

// Masking with 0x16 leaves eight possible values, so the default stands for 0x16 alone. A type of
// 0x13 masks to 0x12 and gives varLOCALA.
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
  // Offsets below 8 that have a fixed meaning are named here, with or without an owner. An
  // unlisted one such as -8 falls through to the numbered form.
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
  // Properties are two bytes each and the numbered ones start at offset 8, so 12 gives index 2.
  // Rounding down keeps offset 7 at -1, out of the selector list, where division would give 0.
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

// The list in place of a link's operand: n = 3 gives "(var temp0, temp1, temp2)" and n = 0 gives
// "(var)". Names stop after temp10, and the line is broken after temp7.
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
  if (kind[1] != 'e') out.MarkAhead(1, kind[1] == 'p' ? 9 : 11, mkCall, t);
  out.Put(kind).Hex(t, 4);
}

void WriteClass(TTextWriter& out, const TScriptContext& ctx, uint32_t c) {
  if (const std::string_view* name = SpeciesName(ctx.vocab, c)) {
    if (!name->empty()) out.MarkAhead(1, name->size(), mkClassRef, c);
    out.Put(' ').Raw(*name);
  } else {
    out.Put(" $").Hex(c);
  }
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
      out.MarkAhead(1, 15, mkExport, static_cast<uint32_t>(op[0]), 0);
      out.Put(" public_000_").Hex(static_cast<uint32_t>(op[0]), 4).Put(' ').Dec(op[1]);
      break;
    case opCalle:
      out.Put(' ').Dec(op[0]).Put(' ');
      if (out.Marks()) {
        // "public_SSS_XXXX": the script's number has three digits or more.
        const uint64_t digits = std::max<uint64_t>(3, std::to_string(op[0]).size());
        out.MarkAhead(0, 7 + digits + 5, mkExport, static_cast<uint32_t>(op[1]), static_cast<uint32_t>(op[0]));
      }
      out.Put("public_").Dec(op[0], 3).Put('_');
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
      if (!WriteAddressNote(out, ctx, a)) {
        out.MarkAhead(0, 9, mkBranch, a);
        out.Put("code_").Hex(a, 4);
      }
      break;
    }
    default:  // pToa .. dpTos
      WritePropertyName(out.Put(' '), ctx, op[0], owner, isInstance);
      break;
  }
  out.Put('\n');
}

}  // namespace

void WriteInstruction(TTextWriter& out, TScriptContext& ctx, const TInstruction& ins,
                      const TObjectRecord* owner, bool isInstance) {
  const TLinePlan& plan = kLinePlans[ins.instructionByte];
  const auto second = [&] { return ins.operands[1]; };
  if (plan.form == lfOther) {
    WriteOtherInstruction(out, ctx, ins, owner, isInstance);
  } else if (out.Marks()) {
    if (const TCursor at = PutPlannedLine<true>(out, out.Reserve(kPlannedLineRoom), ctx, plan, ins.instructionByte,
                                                ins.operands[0], second, ins.Next()))
      out.Commit(at);
  } else if (const TCursor at = PutPlannedLine<false>(out, out.Reserve(kPlannedLineRoom), ctx, plan,
                                                      ins.instructionByte, ins.operands[0], second, ins.Next())) {
    out.Commit(at);
  }
}

}  // namespace vl
