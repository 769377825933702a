#pragma once
// The text of instruction lines: the common lines written straight from a line plan and
// the instruction's first operands (PutPlannedLine, inline, for the routine walk), and every
// other line from a whole decoded instruction (WriteInstruction).
#include <cstdint>
#include <cstring>
#include <string>

#include "base/compiler.hpp"
#include "base/line_room.hpp"
#include "bytecode/annotate.hpp"
#include "bytecode/decode.hpp"
#include "bytecode/line_plan.hpp"
#include "model/image.hpp"

namespace vl {

// The name of a lea variable type; only the bits 0x16 count.
const char* VariableTypeName(uint8_t type);

// Writes the name of the property at byte offset E from an object's first property.
TTextWriter& WritePropertyName(TTextWriter& out, const TScriptContext& ctx, int32_t e,
                               const TObjectRecord* owner, bool isInstance);

// The text of one instruction line: "\t\t", mnemonic and operand texts, "\n" (the label
// line is not included). Records variable references as a side effect.
void WriteInstruction(TTextWriter& out, TScriptContext& ctx, const TInstruction& ins,
                      const TObjectRecord* owner, bool isInstance);

// The marks of a value operand written at `op` (just past its space): a global or local
// variable. With marks only.
inline void MarkValueOperand(const TTextWriter& out, const TScriptContext& ctx, const char* op, uint8_t opcode,
                             uint16_t v) {
  if ((opcode & 0x40) == 0) return;
  const uint32_t type = opcode & 3;
  const uint64_t begin = out.OffsetOf(op);
  if (type == 0 || (type == 1 && ctx.image.scriptNumber == 0)) {
    // Loads read, stores write, increments and decrements do both.
    static constexpr uint8_t kAccess[4] = {1, 2, 3, 3};
    out.Mark(begin, begin + 11, mkGlobal, v, kAccess[(opcode >> 4) & 3]);
  } else if (type == 1) {
    out.Mark(begin, begin + 10, mkLocalVar, v);
  }
}

// Writes that line at the cursor, which has kPlannedLineRoom bytes of room, from its first
// operand, the second one (`second()`, asked for by lfCallk alone) and the offset after it.
// Returns the cursor's new place, or a null cursor when the line had to be finished
// through `out` itself (the cursor's text is committed then). With kMarks the line's marks
// go to the writer's mark sink.
template <bool kMarks, typename TSecond>
VL_ALWAYS_INLINE inline TCursor PutPlannedLine(TTextWriter& out, TCursor at, TScriptContext& ctx,
                                               const TLinePlan& plan, uint8_t instructionByte, int32_t operand,
                                               const TSecond& second, uint16_t next) {
  // The whole start is copied; only its length counts.
  std::memcpy(at.Address(), plan.start, sizeof plan.start);
  at = TCursor(at.Address() + plan.startLength);
  switch (plan.form) {
    case lfValue: {
      const uint8_t opcode = OpcodeOf(instructionByte);
      const auto v = static_cast<uint16_t>(operand);
      [[maybe_unused]] const char* const op = at.Address() + 1;
      at = PutValueOperand(at, ctx, opcode, v);
      if constexpr (kMarks) MarkValueOperand(out, ctx, op, opcode, v);
      if (NamesSelector(ctx, opcode, v)) {
        const std::string_view name = ctx.vocab.selectors[ctx.vocab.halvesSelectors ? v >> 1 : v];
        if constexpr (kMarks) {
          if (!name.empty()) {
            const uint64_t begin = out.OffsetOf(at.Address());
            out.Mark(begin, begin + name.size(), mkSelector, v, opcode == opPushi ? 1 : 0);
          }
        }
        if (name.size() > kNameRoom) {
          out.Commit(at);
          out.Raw(name).Put('\n');
          return TCursor();
        }
        at.Text(name);
      }
      return at.Char('\n');
    }
    case lfBranch: {
      const auto target = static_cast<uint16_t>(next + operand);
      if constexpr (kMarks) {
        const uint64_t begin = out.OffsetOf(at.Address()) + 1;
        out.Mark(begin, begin + 9, mkBranch, target);
      }
      return at.Text(" code_").Hex4(target).Char('\n');
    }
    case lfSend:
      return at.Char(' ').Dec(operand).Text("\n\n");
    case lfCallk: {
      const int32_t operand2 = second();
      if (const std::string_view* name = KernelName(ctx.vocab, static_cast<uint32_t>(operand))) {
        if constexpr (kMarks) {
          if (!name->empty()) {
            const uint64_t begin = out.OffsetOf(at.Address()) + 1;
            out.Mark(begin, begin + name->size(), mkKernel, static_cast<uint32_t>(operand));
          }
        }
        if (name->size() > kNameRoom) {
          out.Commit(at);
          out.Put(' ').Raw(*name).Put(' ').Dec(operand2).Put("\n\n");
          return TCursor();
        }
        at.Char(' ').Text(*name);
      } else if (IsByteForm(instructionByte)) {
        at.Text(" Kernel[").Dec(operand).Char(']');
      } else {
        at.Text(" kernel[").Dec(operand).Char(']');
      }
      return at.Char(' ').Dec(operand2).Text("\n\n");
    }
    default:
      return at.Char('\n');
  }
}

// The label line of `offset` at the cursor ("  code_XXXX:").
template <bool kMarks>
VL_ALWAYS_INLINE inline TCursor PutLabelLine(const TTextWriter& out, TCursor at, uint16_t offset) {
  if constexpr (kMarks) {
    const uint64_t begin = out.OffsetOf(at.Address()) + 2;
    out.Mark(begin, begin + 9, mkLabel, offset);
  }
  return at.Text("  code_").Hex4(offset).Text(":\n");
}


// The planned line of the instruction whose bytes start at `instruction` (all that the
// longest instruction can have are there to read), with its operands read from them; the
// first operand is also given back in `operand`. Returns the cursor as PutPlannedLine does.
template <bool kMarks>
VL_ALWAYS_INLINE inline TCursor PutPlannedLineOf(TTextWriter& out, TCursor at, TScriptContext& ctx,
                                                 const TLinePlan& plan, const uint8_t* instruction, uint16_t next,
                                                 int32_t& operand) {
  const uint64_t after = decode_detail::OperandBytes(instruction);
  operand = plan.operand.From(after);
  const auto second = [&] { return plan.operand2.From(after); };
  return PutPlannedLine<kMarks>(out, at, ctx, plan, instruction[0], operand, second, next);
}

}  // namespace vl
