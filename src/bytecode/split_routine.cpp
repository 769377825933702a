#include "bytecode/split_routine.hpp"

#include "bytecode/decode.hpp"
#include "bytecode/instruction_text.hpp"
#include "bytecode/line_plan.hpp"
#include "bytecode/opcodes.hpp"
#include "bytecode/routine.hpp"

namespace vl {
namespace {

bool IsBranch(uint8_t opcode) { return opcode == opBt || opcode == opBnt || opcode == opJmp; }

// The operands this generation writes its own way: heap offsets, calls through exports, and
// property offsets counted from the record's first word.
bool HasSplitOperand(uint8_t opcode) {
  return opcode == opLofsa || opcode == opLofss || opcode == opCallb || opcode == opCalle ||
         (opcode >= opPToa && opcode <= opDpTos);
}

void PutMnemonic(TTextWriter& out, const TInstruction& ins) { out.Put("\t\t    ").Put(OpcodeTable[ins.opcode].name); }

// callb and calle: the procedure an export of script `script` reaches, qualified by the
// script's number; the index itself when the export is unknown or an object.
void WriteExportCall(TTextWriter& out, const TScriptContext& ctx, uint32_t script, uint32_t index) {
  const auto& tables = ctx.vocab.splitExports;
  const uint64_t begin = out.Put(' ').Offset();
  if (script < tables.size() && index < tables[script].size() && !tables[script][index].isObject) {
    // Marked as the export it is: every page gives an exported procedure the export's id.
    out.Put("proc_").Dec(script, 3).Put('_').Hex(tables[script][index].value, 4);
    out.MarkSince(begin, mkExport, index, script);
    return;
  }
  out.Put("public_").Dec(script, 3).Put('_').Hex(index, 4);
  out.MarkSince(begin, mkExport, index, script);
}

}  // namespace

void WriteHeapAddressNote(TTextWriter& out, const TSplitScript& split, uint16_t a) {
  if (const TSplitObject* object = split.ObjectAt(a)) {
    const uint64_t name = out.Put('{').Offset();
    out.Raw(object->name);
    out.MarkSince(name, object->isClass ? mkClassRef : mkObjectRef);
    out.Put(object->isClass ? "} // Class @ $" : "} // Instance @ $").Hex(a, 4);
    return;
  }
  if (const TSplitString* text = split.StringAt(a)) {
    const uint64_t begin = out.Offset();
    out.Put('"').Raw(split.Text(*text)).Put('"');
    out.MarkSince(begin, mkStringRef, a);
    out.Put(" // String @ $").Hex(a, 4);
    return;
  }
  out.Put("heap_").Hex(a, 4);
}

void MarkSplitLabels(TScriptContext& ctx, const TSplitScript& split, TOffsetBits& reached) {
  TScriptImage& im = ctx.image;
  const TByteView code(split.script.Data(), split.codeEnd);
  const TInstructionLayouts& layouts = LayoutsOf(ctx.run.Generation.WideFrames);
  for (uint32_t p = split.codeStart; p < split.codeEnd;) {
    // Only branches and calls are decoded; every other instruction is stepped over by its
    // length.
    const uint8_t instructionByte = code.At(p);
    const uint8_t opcode = OpcodeOf(instructionByte);
    if (IsBranch(opcode)) {
      const TInstruction ins = DecodeInstruction(code, static_cast<uint16_t>(p), layouts);
      im.labelMap.Set(ins.RelativeTarget());
      reached.Set(ins.RelativeTarget());
    } else if (opcode == opCall) {
      const uint16_t t = DecodeInstruction(code, static_cast<uint16_t>(p), layouts).RelativeTarget();
      if (t >= split.codeStart && t < split.codeEnd) {
        im.labelMap.Set(t);
        reached.Set(t);
      }
    }
    p += layouts[instructionByte].length;
  }
}

template <bool kMarks>
void DisassembleSplit(TScriptContext& ctx, const TSplitScript& split, uint16_t start,
                      const std::vector<uint16_t>* properties) {
  TScriptImage& im = ctx.image;
  TTextWriter& out = im.listing;
  const TByteView code(split.script.Data(), split.codeEnd);
  const uint8_t* raw = code.Data();
  const bool wide = ctx.run.Generation.WideFrames;
  const TInstructionLayouts& layouts = LayoutsOf(wide);
  const std::array<TLinePlan, 256>& plans = LinePlansOf(wide);
  uint32_t position = start;
  uint16_t maxForward = 0;
  // The common lines are written in runs through one cursor, as the other generations' walk
  // writes them (routine.cpp): committed when the run's room is used up, the listing passes
  // its limit, or a line is written through the writer itself. Null while no room is held.
  TCursor at;
  uintptr_t stop = 0;
  const auto commit = [&] {
    if (at) out.Commit(at);
    at = TCursor();
  };
  while (position < split.codeEnd) {
    if (!at) {
      // A listing cut at its limit ends the routine: the rest would not be written anyway.
      if (out.Cut()) break;
      at = out.ReserveRun(kLabelLineRoom + kPlannedLineRoom, stop);
    }
    if (im.labelMap.Test(static_cast<uint16_t>(position)))
      at = PutLabelLine<kMarks>(out, at, static_cast<uint16_t>(position));
    const uint8_t instructionByte = raw[position];
    const TLinePlan& plan = plans[instructionByte];
    if (plan.form != lfOther && !HasSplitOperand(OpcodeOf(instructionByte)) &&
        position + decode_detail::kReadWindow <= split.codeEnd) {
      // The common lines, away from the code's end, as the other generations write them:
      // only the first operand is needed.
      const auto next = static_cast<uint16_t>(position + plan.length);
      int32_t operand = 0;
      at = PutPlannedLineOf<kMarks>(out, at, ctx, plan, raw + position, next, operand);
      if (at.Passed(stop)) commit();
      position = next;
      if (plan.form == lfBranch) {
        const auto target = static_cast<uint16_t>(next + operand);
        if (target < split.codeEnd && target > maxForward) maxForward = target;
      } else if (plan.form == lfRet && maxForward < position) {
        break;
      }
      continue;
    }
    commit();
    const TInstruction ins = DecodeInstruction(code, static_cast<uint16_t>(position), layouts);
    const auto& op = ins.operands;
    switch (ins.opcode) {
      case opLofsa:
      case opLofss:
        PutMnemonic(out, ins);
        WriteHeapAddressNote(out.Put(' '), split, static_cast<uint16_t>(op[0]));
        out.Put('\n');
        break;
      case opCallb:
        PutMnemonic(out, ins);
        WriteExportCall(out, ctx, 0, static_cast<uint32_t>(op[0]));
        out.Put(' ').Dec(op[1]).Put('\n');
        break;
      case opCalle:
        PutMnemonic(out, ins);
        out.Put(' ').Dec(op[0]);
        WriteExportCall(out, ctx, static_cast<uint32_t>(op[0]), static_cast<uint32_t>(op[1]));
        out.Put(' ').Dec(op[2]).Put('\n');
        break;
      default:
        if (ins.opcode >= opPToa && ins.opcode <= opDpTos) {
          // The property's byte offset from the record's first word.
          const int32_t e = op[0];
          PutMnemonic(out, ins);
          out.Put(' ');
          if (properties && e >= 0 && e % 2 == 0 && static_cast<size_t>(e / 2) < properties->size())
            WriteSelectorName(out, ctx.vocab, (*properties)[static_cast<size_t>(e / 2)]);
          else
            out.Put("property[").Dec(e >> 1).Put(']');
          out.Put('\n');
        } else {
          WriteInstruction(out, ctx, ins, nullptr, false);
        }
        break;
    }
    if (ins.truncated) {
      position = split.codeEnd;
      break;
    }
    position += ins.length;
    if (IsBranch(ins.opcode)) {
      const uint16_t target = ins.RelativeTarget();
      if (target < split.codeEnd && target > maxForward) maxForward = target;
    } else if (ins.opcode == opRet && maxForward < position) {
      break;
    }
  }
  commit();
  im.decodePosition = static_cast<uint16_t>(position);
}

void DisassembleSplitRoutine(TScriptContext& ctx, const TSplitScript& split, uint16_t start,
                             const std::vector<uint16_t>* properties) {
  if (ctx.image.listing.Marks())
    DisassembleSplit<true>(ctx, split, start, properties);
  else
    DisassembleSplit<false>(ctx, split, start, properties);
}

}  // namespace vl
