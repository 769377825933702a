#pragma once
// The state of a run and the run driver: vocabulary chain, then every script from 999
// down to 0. It depends on nothing of any window: front ends bind the three reporting
// channels of TRunContext and call RunDisassembly.
#include <functional>
#include <memory>
#include <string>

#include "base/run_context.hpp"
#include "model/image.hpp"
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

  TVocabTables Vocab;
  TReferenceLists References;

 private:
  // Per-script state, set up anew by every script.
  std::unique_ptr<TScriptImage> image_;
  TSuperclassTemplate superclass_;
};

}  // namespace vl
