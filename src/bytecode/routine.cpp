#include "bytecode/routine.hpp"

#include "bytecode/instruction_text.hpp"

namespace vl {
namespace {

// The walk, with and without marks: a run without a site pays nothing for them.
template <bool kMarks>
void Disassemble(TScriptContext& ctx, uint16_t methodIndex, const TObjectRecord* owner, bool isInstance) {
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
  TCursor at;
  uintptr_t stop = 0;
  const auto commit = [&] {
    if (at) out.Commit(at);
    at = TCursor();
  };
  while (position < size) {
    if (!at) {
      // A listing cut at its limit ends the routine: the rest would not be written anyway.
      if (out.Cut()) break;
      at = out.ReserveRun(kLabelLineRoom + kPlannedLineRoom, stop);
    }
    if (im.labelMap.Test(position)) at = PutLabelLine<kMarks>(out, at, position);
    const uint8_t instructionByte = raw[position];
    const TLinePlan& plan = kLinePlans[instructionByte];
    if (plan.form != lfOther && position + decode_detail::kReadWindow <= size) {
      // The common lines, away from the data's end: only the first operand is needed.
      const auto next = static_cast<uint16_t>(position + plan.length);
      int32_t operand = 0;
      at = PutPlannedLineOf<kMarks>(out, at, ctx, plan, raw + position, next, operand);
      if (at.Passed(stop)) commit();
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

}  // namespace

void DisassembleRoutine(TScriptContext& ctx, uint16_t methodIndex, const TObjectRecord* owner,
                        bool isInstance) {
  if (ctx.image.listing.Marks())
    Disassemble<true>(ctx, methodIndex, owner, isInstance);
  else
    Disassemble<false>(ctx, methodIndex, owner, isInstance);
}

}  // namespace vl
