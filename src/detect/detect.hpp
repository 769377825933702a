#pragma once
// Deciding the engine generation from the game's own files. The three settings that a
// generation decides (TGenerationSettings) are judged one by one, each from its own
// evidence, so that games that fit none of the three generations (SCI1-era games without
// VOCAB.000 and with a counted VOCAB.999, say) are read correctly:
//   - the word list is read from VOCAB.000 when the game has it, else from VOCAB.900 when
//     that file is a whole word list in the layout of later parser games;
//   - VOCAB.999 is a counted table when its count word and offset table hold together
//     (every offset inside the file, at a record that fits), else a zero-ended list;
//   - scripts are early ones when their block chains are well formed from offset 2 and
//     not from offset 0, judged over all the game's scripts.
// Where the evidence is missing or contradicts itself, a setting keeps the choice of
// "0.000.343+" and the detection says why.
// A game with heap resources (or an SCI1.1 map) splits each script into a script and a heap
// resource: "1.001.000+". Its word list and kernel table are judged as above. Its frame
// operands are two bytes ("2.000.000+") when its map is of the 32-bit generations' layout,
// or, for a game of loose files, when the frame judge given says so.
#include <functional>
#include <optional>
#include <string>

#include "base/game_source.hpp"
#include "base/run_context.hpp"

namespace vl {

struct TDetection {
  TGenerationSettings settings;
  // Why a setting fell back to the choice of "0.000.343+"; empty when the files decided.
  std::string kernelTableFallback;
  std::string scriptsFallback;
  // Why a game without VOCAB.000 has no word list although it has a VOCAB.900.
  std::string wordListNote;
  // What gave a split game two-byte frames: "resource map", or the count of the code's bytes.
  std::string framesNote;
};

// Judges the frame width of a split game from its code (bytecode/frame_width.hpp): two-byte
// frames or not, and why in the detection's words; nothing when nothing in the code decides.
struct TFrameJudgement {
  bool wide = false;
  std::string note;
};
using TFrameJudge = std::function<std::optional<TFrameJudgement>(const TGameSource&)>;

// Reads VOCAB.000 (its presence only), VOCAB.900 (when VOCAB.000 is absent), VOCAB.999 and
// every script of the game through `source`, and weighs what the source knows beyond the
// files (its Evidence(): a resource map of the later layout rules out early scripts).
// Reports nothing: a damaged file is left for the readers to report.
TDetection DetectGeneration(const TGameSource& source, const TFrameJudge& frames = nullptr);
// The same with the evidence stated instead of asked of the source.
TDetection DetectGeneration(const TGameSource& source, const TSourceEvidence& evidence,
                            const TFrameJudge& frames = nullptr);

// One line naming the plain generation when the settings are one, and the three settings
// with any fallbacks: "detected 0.000.343+ (VOCAB.000 present; VOCAB.999 counted table;
// blocks at offset 0)". The word list is "VOCAB.000 present", "word list VOCAB.900" or
// "VOCAB.000 absent" (with why a VOCAB.900 was not taken).
std::string DescribeDetection(const TDetection& detection);

}  // namespace vl
