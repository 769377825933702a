#include "detect/detect.hpp"

#include <cstddef>

#include "base/bytes.hpp"
#include "vocab/word_lists.hpp"

namespace vl {
namespace {

constexpr uint16_t kLastBlockType = 10;  // `local`; higher types stop a listing
constexpr uint8_t kVocabHeader0 = 0x86;

bool HasVocabHeader(const TByteView& file) {
  return file.Size() >= 2 && file.At(0) == kVocabHeader0 && file.At(1) == 0;
}

enum TKernelLayout { klCounted, klZeroEnded, klEmptyCount, klNeither };

// Positions count from the file's first byte, offsets from the byte after the header.
TKernelLayout KernelLayoutOf(const TByteView& file) {
  const size_t size = file.Size();
  if (size >= 4) {
    const uint16_t count = file.Word(2);
    if (count == 0) return klEmptyCount;
    bool fits = 4 + 2 * size_t{count} <= size;
    for (size_t n = 0; fits && n < count; ++n) {
      const size_t record = size_t{file.Word(4 + 2 * n)} + 2;
      fits = record + 2 <= size && record + 2 + file.Word(record) <= size;
    }
    if (fits) return klCounted;
  }
  for (size_t p = 2; p < size; ++p)
    if (file.At(p) == 0) return klZeroEnded;
  return klNeither;
}

// Whether the blocks from `start` on follow one another to an end block (or to the very
// end of the data), each of a known type and of a size that fits. A chain without a
// single block tells nothing, so it does not count as well formed.
bool ChainWellFormed(const TByteView& data, size_t start) {
  const size_t size = data.Size();
  size_t pos = start;
  unsigned blocks = 0;
  while (pos != size) {
    if (pos + 2 > size) return false;
    const uint16_t type = data.Word(pos);
    if (type == 0) break;
    if (type > kLastBlockType || pos + 4 > size) return false;
    const uint16_t blockSize = data.Word(pos + 2);
    if (blockSize < 4 || pos + blockSize > size) return false;
    pos += blockSize;
    ++blocks;
  }
  return blocks > 0;
}

// VOCAB.000 when the game has it; else VOCAB.900 when that file is a whole word list of the
// later layout (in earlier games VOCAB.900 holds the parser's rules, but those games have
// VOCAB.000); else none. VOCAB.900 is judged as its reader judges it: as far as a resource
// can reach, so that a longer file costs no more than that and a list that holds together
// only past that point is no word list here either.
void DecideWordList(const TGameSource& source, TDetection& d) {
  // A file the source finds damaged still counts as present: its reader says what is wrong.
  const TPeek vocab000 = source.Peek("VOCAB.000", 0);
  d.settings.ReadsWordList = vocab000.file.has_value() || vocab000.damaged;
  if (d.settings.ReadsWordList) return;
  const TPeek vocab900 = source.Peek("VOCAB.900", kResourceFileLimit);
  if (!vocab900.file) {
    if (vocab900.damaged) d.wordListNote = "VOCAB.900 damaged";
    return;
  }
  const TByteView view(vocab900.file->bytes);
  if (!HasVocabHeader(view)) {
    d.wordListNote = "VOCAB.900 is not a Vocab file";
    return;
  }
  const TWordList900Shape shape = CheckWordList900(view);
  if (!shape.problem.empty()) {
    d.wordListNote = "VOCAB.900 not a word list: " + shape.problem;
  } else if (shape.words == 0) {
    d.wordListNote = "VOCAB.900 holds no words";
  } else {
    d.settings.ReadsWordList = true;
    d.settings.WordListInVocab900 = true;
  }
}

void DecideKernelTable(const TGameSource& source, TDetection& d) {
  const auto file = source.Peek("VOCAB.999", kResourceFileLimit).file;
  if (!file) {
    d.kernelTableFallback = "no VOCAB.999";
    return;
  }
  const TByteView view(file->bytes);
  if (!HasVocabHeader(view)) {
    d.kernelTableFallback = "VOCAB.999 is not a Vocab file";
    return;
  }
  switch (KernelLayoutOf(view)) {
    case klCounted: d.settings.KernelTableCounted = true; break;
    case klZeroEnded: d.settings.KernelTableCounted = false; break;
    case klEmptyCount: d.kernelTableFallback = "VOCAB.999 count is 0"; break;
    case klNeither: d.kernelTableFallback = "VOCAB.999 fits neither layout"; break;
  }
}

// Whether the game has any heap resource (packed, or a loose heap.NNN or NNN.hep). Only
// looked for one by one when the game has no script at all: otherwise each script's own
// number is asked, as a split game has a heap beside every script.
bool HasHeapResources(const TGameSource& source) {
  for (const unsigned n : source.ScriptNumbers()) {
    const TPeek heap = PeekSplitHalf(source, n, true, 0);
    if (heap.file || heap.damaged) return true;
  }
  return false;
}

// Returns whether a heap resource stands beside any script.
bool DecideScripts(const TGameSource& source, const TSourceEvidence& evidence, TDetection& d) {
  unsigned scripts = 0, onlyFromZero = 0, onlyFromTwo = 0;
  bool heapSeen = false;
  for (const unsigned n : source.ScriptNumbers()) {
    // Read as far as the disassembler reads it. A longer file is not a script the format
    // can address; it is counted, but decides nothing.
    const auto file = source.Peek(ScriptFileName(n), kScriptFileLimit).file;
    if (!file) continue;
    ++scripts;
    if (!heapSeen) {
      const TPeek heap = PeekSplitHalf(source, n, true, 0);
      heapSeen = heap.file.has_value() || heap.damaged;
    }
    if (file->bytes.size() < 2 || file->length > kScriptFileLimit) continue;
    const TByteView data(file->bytes.data() + 2, file->bytes.size() - 2);
    const bool fromZero = ChainWellFormed(data, 0);
    const bool fromTwo = ChainWellFormed(data, 2);
    if (fromZero && !fromTwo) ++onlyFromZero;
    if (fromTwo && !fromZero) ++onlyFromTwo;
  }
  const bool laterMap = evidence.mapLayout == mlSci1 || evidence.mapLayout == mlSci11 || evidence.mapLayout == mlSci2;
  if (scripts == 0) {
    d.scriptsFallback = "no scripts";
  } else if (onlyFromTwo > 0 && onlyFromZero == 0) {
    if (laterMap) d.scriptsFallback = "scripts and resource map disagree";
    else d.settings.EarlyScripts = true;
  } else if (onlyFromTwo > 0) {
    d.scriptsFallback = "scripts disagree";
  } else if (onlyFromZero == 0 && !laterMap) {
    d.scriptsFallback = "no script decides";
  }
  return heapSeen || (scripts == 0 && HasHeapResources(source));
}

}  // namespace

TDetection DetectGeneration(const TGameSource& source, const TFrameJudge& frames) {
  return DetectGeneration(source, source.Evidence(), frames);
}

TDetection DetectGeneration(const TGameSource& source, const TSourceEvidence& evidence, const TFrameJudge& frames) {
  TDetection d;
  // Detection only looks (Peek): what the source has to report, the run's own reads report.
  DecideWordList(source, d);
  DecideKernelTable(source, d);
  if (DecideScripts(source, evidence, d) || evidence.mapLayout == mlSci11 || evidence.mapLayout == mlSci2) {
    // Blocks do not apply: a split script is read by its own layout.
    d.settings.SplitScripts = true;
    d.settings.EarlyScripts = false;
    d.scriptsFallback.clear();
    // An SCI1.1 map says one-byte frames; a 32-bit generation's map two; loose files their code.
    if (evidence.mapLayout == mlSci2) {
      d.settings.WideFrames = true;
      d.framesNote = "resource map";
    } else if (evidence.mapLayout != mlSci11 && frames) {
      if (const auto judged = frames(source); judged && judged->wide) {
        d.settings.WideFrames = true;
        d.framesNote = judged->note;
      }
    }
  }
  return d;
}

std::string DescribeDetection(const TDetection& detection) {
  const TGenerationSettings& s = detection.settings;
  const auto withFallback = [](std::string text, const std::string& fallback) {
    return fallback.empty() ? text : text + ", fallback: " + fallback;
  };
  const auto version = VersionOf(s);
  const std::string wordList =
      !s.ReadsWordList ? (detection.wordListNote.empty() ? "VOCAB.000 absent"
                                                         : "VOCAB.000 absent, " + detection.wordListNote)
      : s.WordListInVocab900 ? "word list VOCAB.900"
                             : "VOCAB.000 present";
  return std::string("detected ") + (version ? VersionCaption(*version) : "no single generation") +
         " (" + wordList + "; " +
         withFallback(s.KernelTableCounted ? "VOCAB.999 counted table" : "VOCAB.999 zero-ended list",
                      detection.kernelTableFallback) +
         "; " +
         (s.SplitScripts ? std::string("script and heap resources") +
                               (s.WideFrames ? ", two-byte frames: " + detection.framesNote : std::string())
                         : withFallback(s.EarlyScripts ? "blocks at offset 2" : "blocks at offset 0",
                                        detection.scriptsFallback)) +
         ")";
}

}  // namespace vl
