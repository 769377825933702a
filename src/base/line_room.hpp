#pragma once
// How much room the writers reserve ahead of a cursor (TCursor, text_writer.hpp) for the
// lines they write through one: every such size in one place, with the sums that must fit
// in one reservation checked here.
#include <cstddef>

namespace vl {

// The most a cursor may reserve at once.
inline constexpr size_t kMaxReserve = 128;

// A name written inside a line's room (a selector or kernel name); a longer one is written
// through the writer itself, on the slow path.
inline constexpr size_t kNameRoom = 48;

// The text of a value operand up to its selector name: " 65535 // $FFFF " and the like.
inline constexpr size_t kValueOperandRoom = 24;

// The fixed start of an instruction line: "\t\t    " and the mnemonic, zero-padded.
inline constexpr size_t kLineStartRoom = 16;

// An instruction line written from its line plan: the start, a value operand or a branch
// target, a name, and the line's end.
inline constexpr size_t kPlannedLineRoom = kLineStartRoom + kValueOperandRoom + kNameRoom + 8;

// A label's line: "  code_XXXX:\n".
inline constexpr size_t kLabelLineRoom = 16;

// A property line: "\t\t", a name, ' ', up to five digits, '\n'.
inline constexpr size_t kPropertyLineRoom = 2 + kNameRoom + 1 + 5 + 1;

// A line of bytes that fit no structure of a split script: "// script data at $XXXX:" and
// sixteen " XX".
inline constexpr size_t kDataBytesPerLine = 16;
inline constexpr size_t kDataLineRoom = 24 + 3 * kDataBytesPerLine + 1;

static_assert(kLabelLineRoom + kPlannedLineRoom <= kMaxReserve);
static_assert(kDataLineRoom <= kMaxReserve);
static_assert(kPropertyLineRoom <= kMaxReserve);

}  // namespace vl
