#pragma once
// The frame judge detection takes (detect.hpp), made from the code sweep of the bytecode
// layer (frame_width.hpp); the run driver and the command line's --detect use the same.
#include <optional>

#include "base/format.hpp"
#include "bytecode/frame_width.hpp"
#include "detect/detect.hpp"

namespace vl {

inline std::optional<TFrameJudgement> JudgeFramesFromCode(const TGameSource& source) {
  const std::optional<TFrameVerdict> verdict = JudgeFrameWidth(source);
  if (!verdict) return std::nullopt;
  // "12 of 14 sends and selves with a high byte of 0"
  return TFrameJudgement{verdict->wide, Format("%u of %u sends and selves with a high byte of 0", verdict->count.zeros,
                                               verdict->count.sends)};
}

}  // namespace vl
