#include "bytecode/routine.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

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

// "\t\t    " and the mnemonic, made once per opcode: the start of every instruction line.
struct TLineStart {
  char text[24] = {};
  uint8_t length = 0;
  std::string_view View() const { return std::string_view(text, length); }
};

std::array<TLineStart, 128> MakeLineStarts() {
  std::array<TLineStart, 128> starts{};
  for (size_t op = 0; op < starts.size(); ++op) {
    const std::string line = "\t\t    " + std::string(OpcodeTable[op].name);
    TLineStart& start = starts[op];
    start.length = static_cast<uint8_t>(std::min(line.size(), sizeof start.text));
    std::memcpy(start.text, line.data(), start.length);
  }
  return starts;
}

const std::array<TLineStart, 128> kLineStarts = MakeLineStarts();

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

}  // namespace

void WriteInstruction(TTextWriter& out, TScriptContext& ctx, const TInstruction& ins,
                      const TObjectRecord* owner, bool isInstance) {
  const TOpcodeInfo& info = ins.Info();
  const auto& op = ins.operands;
  if (ins.opcode == opLink) {
    out.Put("\t\t");
    WriteTemporaries(out, static_cast<uint32_t>(op[0]));
    out.Put('\n');
    return;
  }
  // The line's start, and for the common instructions all of it, through one cursor.
  using W = TTextWriter;
  char* at = W::PutAt(out.Reserve(sizeof(TLineStart::text) + kValueOperandRoom + 8),
                      kLineStarts[ins.opcode].View());
  if (info.kind == okNone) {
    *at++ = '\n';
    out.Commit(at);
    return;
  }
  if (info.kind == okValue || ins.opcode == opLdi || ins.opcode == opPushi ||
      ins.opcode >= opFirstVariable) {
    const auto v = static_cast<uint16_t>(op[0]);
    at = PutValueOperand(at, ctx, ins.opcode, v);
    if (NamesSelector(ctx, ins.opcode, v)) {
      out.Commit(at);
      WriteSelectorName(out, ctx.vocab, v).Put('\n');
      return;
    }
    *at++ = '\n';
    out.Commit(at);
    return;
  }
  switch (ins.opcode) {
    case opBt:
    case opBnt:
    case opJmp:
      out.Commit(W::PutAt(W::Hex4At(W::PutAt(at, " code_"), ins.RelativeTarget()), "\n"));
      return;
    case opSend:
    case opSelf:
      out.Commit(W::PutAt(W::DecAt(W::PutAt(at, " "), op[0]), "\n\n"));
      return;
    default:
      out.Commit(at);
      break;
  }

  switch (ins.opcode) {
    case opCall:
      WriteCallTarget(out, ctx, ins.RelativeTarget());
      out.Put(' ').Dec(op[1]);
      break;
    case opCallk:
      if (const std::string_view* name = KernelName(ctx.vocab, static_cast<uint32_t>(op[0])))
        out.Put(' ').Raw(*name);
      else
        out.Put(ins.byteForm ? " Kernel[" : " kernel[").Dec(op[0]).Put(']');
      out.Put(' ').Dec(op[1]).Put('\n');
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
    if (im.labelMap.Test(ins.offset)) im.listing.Put("  code_").Hex(ins.offset, 4).Put(":\n");
    WriteInstruction(im.listing, ctx, ins, owner, isInstance);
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
    im.codeMap.SetRange(start, uint32_t{im.decodePosition} + 1);
  }
}

}  // namespace vl
