#pragma once
// The state of a run and the run driver: vocabulary chain, then every script from 999
// down to 0. It depends on nothing of any window: front ends bind the three reporting
// channels of TRunContext and call RunDisassembly.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/run_context.hpp"
#include "decompile/print.hpp"
#include "detect/detect.hpp"
#include "model/image.hpp"
#include "platform/paths.hpp"
#include "vocab/vocab_tables.hpp"

namespace vl {

enum TRunOutcome { roDirectoryMissing, roFilesMissing, roCompleted };

class TRunState : public TRunContext {
 public:
  TRunState();

  TRunOutcome RunDisassembly(const std::string& gameDirectory, const std::string& outputDirectory);

  // Opens the game folder's files for one run. By default the loose files of the folder, then
  // its resource packages (resource::OpenGameFolder); tests and fuzzing put their own here.
  std::function<std::unique_ptr<TGameSource>(const std::string& gameDirectory)> OpenGame;
  // The source a run reads: OpenGame's, or the loose files of the folder.
  std::unique_ptr<TGameSource> OpenGameSource(const std::string& gameDirectory) const;

  // When set, every run decides the generation settings from the game's own files (after
  // the directory checks, before the vocabulary chain) and tells OnDetected what it found.
  bool DetectsGeneration = false;
  std::function<void(const TDetection&)> OnDetected;

  // How many scripts are disassembled at once: 1 is the plain sequential run, 0 a number
  // chosen from the machine and the game (DefaultJobs). Whatever the number, listings, messages, status texts and the global
  // variables that script 0 marks are exactly those of the sequential run. One exception:
  // when a script or a hook throws, the run ends with that exception after the same messages
  // as the sequential run, but the listings of later scripts (lower numbers) that other
  // workers had already taken are written too, each whole; no script is taken after the
  // failure is seen. Holding every listing back until its turn would cost every run a
  // second copy of its output, for a run that failed anyway. For the same reason, when the
  // disk fills during the run, which listings are lost depends on the order the workers
  // reach it (each lost one is still reported, in the sequential order of the messages).
  unsigned Jobs = 0;

  // With WritesSource, every script's source is written too (OUTPUT_DIR/src/NNN.sc), and the
  // run ends with one message: the decompiler's summary line.
  bool WritesSource = false;
  // The last run's decompiler counts (with WritesSource).
  const decompile::TSourceStats& SourceStats() const { return sourceStats_; }

  TVocabTables Vocab;
  TReferenceLists References;

 private:
  void DisassembleScripts(const platform::TScriptPathList& paths);
  // Per-script state, set up anew by every script.
  std::unique_ptr<TScriptImage> image_;
  TSuperclassTemplate superclass_;
  decompile::TSourceStats sourceStats_;
};

// The number of scripts disassembled at once when a run is given none (Jobs 0): one below
// 128 scripts in the game, else three, or `cores` (the processors this process may use) when
// that is fewer. Every worker adds CPU time (threads creating files in one folder, cores
// sharing their caches): a small game gains little wall time from a second one, and past
// three the wall time of the benchmark games falls little more while the CPU time keeps
// growing (README: the figures).
unsigned DefaultJobs(size_t scripts, unsigned cores);

}  // namespace vl
