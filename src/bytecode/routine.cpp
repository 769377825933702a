#include "bytecode/routine.hpp"

#include "base/format.hpp"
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

std::string PropertyName(const TScriptContext& ctx, int32_t e, const TObjectRecord* owner,
                         bool isInstance) {
  switch (e) {
    case -12: return "objectType";
    case -10: return "objectSize";
    case -6: return "objectLocal";
    case -4: return "objectFunctionArea";
    case -2: return "objectTotalProperties";
    case 0: return "objectSpecies";
    case 2: return "objectSuperclass";
    case 4: return "objectInfo";
    case 6: return "objectName";
    default: break;
  }
  const int32_t p = (e - 8) >> 1;  // rounded toward minus infinity
  if (owner && p >= 0) {
    // A class names its own properties; an instance those of its class's template.
    const std::vector<uint16_t>& selectors =
        isInstance ? ctx.superclass.propertySelectors : owner->propertySelectors;
    if (static_cast<size_t>(p) < selectors.size())
      return SelectorName(ctx.vocab, selectors[static_cast<size_t>(p)]);
  }
  return Format("property[%d]", p);
}

namespace {

std::string TemporariesList(uint32_t n) {
  std::string text = "(var";
  for (uint32_t i = 0; i < n && i <= 10; ++i) {
    text += Format(" temp%u", i);
    if (i != n - 1) text += ",";
    if (i % 8 == 7) text += "\n\t\t    ";
  }
  if (n > 10) text += Format(" temps[%u]", n - 10);
  return text + ")";
}

std::string CallTargetText(const TScriptContext& ctx, uint16_t t) {
  const TScriptImage& im = ctx.image;
  if (t < im.codeStart || t >= im.codeEnd) return Format(" err_%04X", t);
  for (const TRoutineEntry& entry : im.routines)
    if (entry.start == t && entry.isMethod) return Format(" method_%04X", t);
  return Format(" proc_%04X", t);
}

std::string ClassText(const TScriptContext& ctx, uint32_t c) {
  if (const std::string_view* name = SpeciesName(ctx.vocab, c)) return " " + std::string(*name);
  return Format(" $%X", c);
}

}  // namespace

std::string InstructionText(TScriptContext& ctx, const TInstruction& ins,
                            const TObjectRecord* owner, bool isInstance) {
  const TOpcodeInfo& info = ins.Info();
  const auto& op = ins.operands;
  std::string text = "\t\t";
  if (ins.opcode == opLink) return text + TemporariesList(static_cast<uint32_t>(op[0])) + "\n";
  text += Format("    %s", info.name);
  if (info.kind == okNone) return text + "\n";
  if (info.kind == okValue || ins.opcode == opLdi || ins.opcode == opPushi ||
      ins.opcode >= opFirstVariable)
    return text + ValueOperandText(ctx, ins.opcode, static_cast<uint16_t>(op[0])) + "\n";

  switch (ins.opcode) {
    case opBt:
    case opBnt:
    case opJmp:
      text += Format(" code_%04X", ins.RelativeTarget());
      break;
    case opCall:
      text += CallTargetText(ctx, ins.RelativeTarget()) + Format(" %d", op[1]);
      break;
    case opCallk:
      if (const std::string_view* name = KernelName(ctx.vocab, static_cast<uint32_t>(op[0])))
        text += Format(" %s %d\n", std::string(*name).c_str(), op[1]);
      else
        text += Format(ins.byteForm ? " Kernel[%d] %d\n" : " kernel[%d] %d\n", op[0], op[1]);
      break;
    case opCallb:
      text += Format(" public_000_%04X %d", op[0], op[1]);
      break;
    case opCalle:
      text += Format(" %d public_%03d_%04X %d", op[0], op[0], op[1], op[2]);
      break;
    case opRet:
      break;
    case opSend:
    case opSelf:
      text += Format(" %d\n", op[0]);
      break;
    case opClass:
      text += ClassText(ctx, static_cast<uint32_t>(op[0]));
      break;
    case opSuper:
      text += ClassText(ctx, static_cast<uint32_t>(op[0])) + Format(" %d", op[1]);
      break;
    case opLea:
      text += Format(ins.byteForm ? " %s %02d" : " %s %04d",
                     VariableTypeName(static_cast<uint8_t>(op[0] & 0xFF)), op[1]);
      break;
    case opLofsa:
    case opLofss: {
      const uint16_t a = ins.RelativeTarget();
      const std::string note = AnnotateAddress(ctx, a);
      text += note.empty() ? Format(" code_%04X", a) : " " + note;
      break;
    }
    default:  // pToa .. dpTos
      text += " " + PropertyName(ctx, op[0], owner, isInstance);
      break;
  }
  return text + "\n";
}

void DisassembleRoutine(TScriptContext& ctx, uint16_t methodIndex, const TObjectRecord* owner,
                        bool isInstance) {
  TScriptImage& im = ctx.image;
  uint16_t start = im.cursor;
  if (owner)
    start = methodIndex < owner->methodOffsets.size() ? owner->methodOffsets[methodIndex] : 0;
  im.decodePosition = start;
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
  // A listing cut at its limit ends the routine: the rest would not be written anyway.
  while (im.decodePosition < im.dataSize && !im.listing.Cut()) {
    const TInstruction ins = DecodeInstruction(bytes, im.decodePosition);
    if (im.labelMap.Test(ins.offset)) im.Write(Format("  code_%04X:\n", ins.offset));
    im.Write(InstructionText(ctx, ins, owner, isInstance));
    if (ins.truncated) {
      im.decodePosition = im.dataSize;
      break;
    }
    im.decodePosition = ins.Next();
    if (ins.opcode == opBt || ins.opcode == opBnt || ins.opcode == opJmp) {
      const uint16_t target = ins.RelativeTarget();
      if (target < im.codeEnd && target > maxForward) maxForward = target;
    }
    if (ins.opcode == opRet && maxForward < im.decodePosition) break;
  }
  if (owner) {
    // The method's bytes, and the offset just past them, are claimed.
    for (uint32_t o = start; o <= im.decodePosition; ++o) im.codeMap.Set(static_cast<uint16_t>(o));
  }
}

}  // namespace vl
