#pragma once
// Where the fan compiler and the original developer's compiler make different code: one
// field each. The fan compiler's choices are the defaults.
#include <string_view>

namespace vl::compile {

struct TCodePolicy {
  // (repeat …) with the constant test `ldi 1; bnt X` (fan), or only the back jump (original).
  bool repeatHasTest = true;
  // A branch whose target is a jmp goes straight to that jmp's target (original).
  bool threadJumps = false;
  // Every branch and jmp in the word form, even where a byte would do (early original scripts).
  bool wordBranches = false;
  // and/or as a value normalised to 0/1 (fan), or the deciding operand's value (original).
  bool normaliseLogicValues = true;
  // A variable or property the accumulator still holds (loaded for a test, or just stored)
  // is not loaded again by the next statement: (if x (x doit:)) sends to the tested value
  // (original).
  bool reuseAccumulator = false;
};

inline TCodePolicy FanPolicy() { return {}; }
inline TCodePolicy OriginalPolicy() {
  TCodePolicy p;
  p.repeatHasTest = false;
  p.threadJumps = true;
  p.normaliseLogicValues = false;
  p.reuseAccumulator = true;
  return p;
}
// The policy a "; compiler: …" header names; the fan one for anything else.
inline TCodePolicy PolicyNamed(std::string_view style) {
  return style == "original" ? OriginalPolicy() : FanPolicy();
}

}  // namespace vl::compile
