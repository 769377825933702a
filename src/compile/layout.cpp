// Code -> offsets and bytes. Takes the routines' ops in file order; gives the offset of every
// op, the relative ones in the byte form exactly while the distance from the next
// instruction to the target lies in -127…127, and then the encoded bytes.
#include "compile/layout.hpp"

#include <algorithm>

#include "bytecode/encode.hpp"
#include "bytecode/opcodes.hpp"

namespace vl::compile {
namespace {

constexpr uint8_t kJmpOpcode = 0x19;
// Where a label stands that no op of its routine marks.
constexpr uint32_t kUnmarked = 0xFFFFFFFF;

bool IsRelative(const TOp& op) { return !op.isLabel && (op.target == TTarget::Label || op.target == TTarget::Routine); }

// Where each label of a routine stands (its op index), for threading.
std::vector<size_t> LabelPositions(const TRoutineCode& r) {
  std::vector<size_t> at(r.labelCount, r.ops.size());
  for (size_t i = 0; i < r.ops.size(); ++i)
    if (r.ops[i].isLabel && r.ops[i].targetIndex < at.size()) at[r.ops[i].targetIndex] = i;
  return at;
}

void ThreadJumps(TRoutineCode& r) {
  const std::vector<size_t> at = LabelPositions(r);
  for (TOp& op : r.ops) {
    if (op.isLabel || op.target != TTarget::Label || op.fixedForm) continue;
    // Follow jmp chains, at most as many steps as there are labels (a loop of jumps stops).
    for (uint32_t step = 0; step < r.labelCount; ++step) {
      size_t i = op.targetIndex < at.size() ? at[op.targetIndex] : r.ops.size();
      while (i < r.ops.size() && r.ops[i].isLabel) ++i;
      if (i >= r.ops.size() || r.ops[i].opcode != kJmpOpcode || r.ops[i].target != TTarget::Label) break;
      if (r.ops[i].targetIndex == op.targetIndex) break;
      op.targetIndex = r.ops[i].targetIndex;
    }
  }
}

}  // namespace

TCodeLayout LayOutCode(std::vector<TRoutineCode>& routines, uint32_t base, const TCodePolicy& policy,
                       const TInstructionLayouts& layouts) {
  if (policy.threadJumps)
    for (TRoutineCode& r : routines) ThreadJumps(r);
  TCodeLayout layout;
  layout.routineOffsets.resize(routines.size());
  std::vector<std::vector<uint32_t>>& labels = layout.labelOffsets;
  labels.resize(routines.size());
  // A pass looks only at what can move: each routine's start, its label marks and the
  // relative instructions that start in the byte form, each after the bytes of the fixed
  // instructions since the place before it (one flat list, made once).
  enum class TEventKind : uint8_t { Routine, Label, Branch };
  struct TEvent {
    TEventKind kind;
    uint32_t gap;    // bytes of fixed instructions just before it
    uint32_t index;  // Routine: the routine; Label: its number; Branch: its op
    uint32_t end;    // Branch: the offset just past it, as the last pass found
  };
  size_t opCount = 0;
  for (const TRoutineCode& r : routines) opCount += r.ops.size();
  std::vector<TEvent> events;
  events.reserve(routines.size() + opCount / 2);
  // The branches still in the byte form, the only ones a pass checks: their event and routine.
  struct TCandidate {
    uint32_t event, routine;
  };
  std::vector<TCandidate> candidates;
  uint32_t gap = 0;
  for (size_t r = 0; r < routines.size(); ++r) {
    labels[r].assign(routines[r].labelCount, kUnmarked);
    events.push_back({TEventKind::Routine, gap, static_cast<uint32_t>(r), 0});
    gap = 0;
    const std::vector<TOp>& ops = routines[r].ops;
    for (size_t i = 0; i < ops.size(); ++i) {
      const TOp& op = ops[i];
      if (op.isLabel) {
        if (op.targetIndex < labels[r].size()) {
          events.push_back({TEventKind::Label, gap, op.targetIndex, 0});
          gap = 0;
        }
        continue;
      }
      if (IsRelative(op) && op.byteForm && !op.fixedForm) {
        candidates.push_back({static_cast<uint32_t>(events.size()), static_cast<uint32_t>(r)});
        events.push_back({TEventKind::Branch, gap, static_cast<uint32_t>(i), 0});
        gap = 0;
        continue;
      }
      gap += layouts[InstructionByteOf(op.opcode, op.byteForm)].length;
    }
  }
  const uint32_t tail = gap;
  // Widening only grows the code, so this ends: at most once per relative instruction.
  for (bool changed = true; changed;) {
    changed = false;
    uint32_t p = base;
    const TRoutineCode* routine = nullptr;
    std::vector<uint32_t>* marks = nullptr;
    for (TEvent& e : events) {
      p += e.gap;
      switch (e.kind) {
        case TEventKind::Routine:
          layout.routineOffsets[e.index] = p;
          routine = &routines[e.index];
          marks = &labels[e.index];
          break;
        case TEventKind::Label:
          (*marks)[e.index] = p;
          break;
        case TEventKind::Branch: {
          const TOp& op = routine->ops[e.index];
          p += layouts[InstructionByteOf(op.opcode, op.byteForm)].length;
          e.end = p;
          break;
        }
      }
    }
    layout.end = p + tail;
    size_t kept = 0;
    for (const TCandidate& c : candidates) {
      const TEvent& e = events[c.event];
      TOp& op = routines[c.routine].ops[e.index];
      uint32_t target = 0;
      if (op.target == TTarget::Label) {
        target = op.targetIndex < labels[c.routine].size() ? labels[c.routine][op.targetIndex] : 0;
        // A label no op marks is measured from its routine's start.
        if (target == kUnmarked) target = layout.routineOffsets[c.routine];
      } else {
        target = op.targetIndex < layout.routineOffsets.size() ? layout.routineOffsets[op.targetIndex] : 0;
      }
      const int64_t distance = int64_t{target} - int64_t{e.end};
      // -128 would fit the byte, but the fan compiler never uses it: a jump back that far
      // takes the word form (-129 from the word's end), so the range is -127 to 127.
      if (distance < -127 || distance > 127) {
        op.byteForm = false;
        changed = true;
      } else {
        candidates[kept++] = c;
      }
    }
    candidates.resize(kept);
  }
  return layout;
}

std::vector<uint8_t> EncodeCode(const std::vector<TRoutineCode>& routines, const TCodeLayout& layout, uint32_t base,
                                const TDataOffsets& data, bool relativeData, std::vector<uint32_t>* dataOperands,
                                const TInstructionLayouts& layouts) {
  // Every instruction's length is its layout's: the bytes are written in place.
  std::vector<uint8_t> out(layout.end - base);
  uint8_t* write = out.data();
  // The routines lie one after another from `base`: each instruction's offset is the sum of
  // the lengths before it.
  uint32_t next = base;
  for (size_t r = 0; r < routines.size(); ++r) {
    const std::vector<uint32_t>& labels = layout.labelOffsets[r];
    for (const TOp& op : routines[r].ops) {
      if (op.isLabel) continue;
      const uint32_t at = next;
      const uint8_t instructionByte = InstructionByteOf(op.opcode, op.byteForm);
      const TInstructionLayout& shape = layouts[instructionByte];
      next = at + shape.length;
      std::array<int32_t, 3> operands = op.operands;
      switch (op.target) {
        case TTarget::None: break;
        case TTarget::Label:
          // A label no op marks stands for offset 0.
          operands[0] = static_cast<int32_t>(op.targetIndex < labels.size() && labels[op.targetIndex] != kUnmarked
                                                 ? labels[op.targetIndex]
                                                 : 0) -
                        static_cast<int32_t>(next);
          break;
        case TTarget::Routine:
          operands[0] = static_cast<int32_t>(layout.routineOffsets[op.targetIndex]) - static_cast<int32_t>(next);
          break;
        default: {
          const uint32_t offset = data(op.target, op.targetIndex);
          operands[0] = relativeData ? static_cast<int32_t>(offset) - static_cast<int32_t>(next)
                                     : static_cast<int32_t>(offset);
          if (dataOperands) dataOperands->push_back(at + 1);
          break;
        }
      }
      // Each operand as its field stores it: a byte immediate is the low byte of the word
      // (the engine sign-extends it), a word the 16-bit value. Every field is a byte or a
      // word, so writing the operand's low byte or two is that.
      write = WriteInstruction(instructionByte, operands.data(), write, layouts);
    }
  }
  return out;
}

}  // namespace vl::compile
