#pragma once
// Whether a split game's frame operands (the argument bytes of call, callk, callb, calle,
// send, self and super) are one byte ("1.001.000+") or two ("2.000.000+"), judged on the
// bytes alone. The code is swept with one-byte frames from the end of the dictionaries to
// the relocation table; with two-byte frames the byte two after each send or self is the
// frame's high byte, 0 in at least half the cases in every script of the 32-bit generations
// seen (their word forms), and the next instruction's byte (rarely 0) in the earlier one.
#include <cstdint>
#include <optional>

#include "base/bytes.hpp"
#include "base/game_source.hpp"

namespace vl {

struct TFrameCount {
  uint32_t sends = 0;  // send and self instructions swept (either form)
  uint32_t zeros = 0;  // of them, those whose byte two on is 0
  TFrameCount& operator+=(const TFrameCount& other) {
    sends += other.sends, zeros += other.zeros;
    return *this;
  }
};

// One split script's count: its script and heap resources' data (after the 2-byte headers).
// A heap gives where the dictionaries end; without one the sweep starts after the exports.
TFrameCount CountFrameBytes(const TByteView& script, const TByteView& heap);

struct TFrameVerdict {
  bool wide = false;
  TFrameCount count;
};
// Every script of the game the source holds, counted together; nothing when no send or self
// was found, so that nothing decides. Two-byte frames when at least a third of the count's
// bytes are 0 (the data at hand: at least a half in the 32-bit generations, at most 14 % in
// the earlier one).
std::optional<TFrameVerdict> JudgeFrameWidth(const TGameSource& source);

}  // namespace vl
