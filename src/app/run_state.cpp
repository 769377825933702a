#include "app/run_state.hpp"

#include "base/format.hpp"
#include "platform/files.hpp"
#include "script/walker.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl {

TRunState::TRunState() : image_(std::make_unique<TScriptImage>()) {
  OpenOutput = platform::CreateFileOutput;
}

std::unique_ptr<TGameSource> TRunState::OpenGameSource(const std::string& gameDirectory) const {
  return OpenGame ? OpenGame(gameDirectory) : std::make_unique<platform::TFolderSource>(gameDirectory);
}

TRunOutcome TRunState::RunDisassembly(const std::string& gameDirectory,
                                      const std::string& outputDirectory) {
  Vocab.Release();
  References.global.ClearAll();
  GameDirectory = gameDirectory;
  OutputDirectory = outputDirectory;

  if (!platform::DirectoryExists(GameDirectory)) {
    AddMessage("** Error: Directory " + GameDirectory + " does not exist!");
    return roDirectoryMissing;
  }
  if (!platform::DirectoryExists(OutputDirectory)) {
    AddMessage("** Error: Directory " + OutputDirectory + " does not exist!");
    return roDirectoryMissing;
  }

  // The game folder's files are taken to stay as they are for the run.
  const std::unique_ptr<TGameSource> source = OpenGameSource(GameDirectory);
  Source = source.get();
  if (DetectsGeneration) {
    // A package source that knows its resource map's layout passes it here as evidence.
    const TDetection detection = DetectGeneration(*source);
    Generation = detection.settings;
    if (OnDetected) OnDetected(detection);
  }
  Vocab.halvesSelectors = Generation.EarlyScripts;
  const bool chainOk = (!Generation.ReadsWordList || ReadWordList(*this, Vocab)) &&
                       ReadClassTable(*this, Vocab) && ReadSelectorNames(*this, Vocab) &&
                       ReadKernelNames(*this, Vocab);
  if (chainOk) {
    TScriptContext ctx{*this, Vocab, References, *image_, superclass_};
    for (int n = 999; n >= 0; --n) {
      platform::TrimOneSeparator(GameDirectory);
      const std::string scriptPath = ScriptPath(GameDirectory, static_cast<unsigned>(n));
      platform::TrimOneSeparator(OutputDirectory);
      const std::string listingPath =
          OutputDirectory + platform::kSeparator + Format("%03d.sca", n);
      SetStatus("Disassembling: " + scriptPath);
      DisassembleScript(ctx, scriptPath, listingPath);
    }
  } else {
    AddMessage("The game is missing files! Cannot disassemble!");
  }

  Vocab.Release();
  Source = nullptr;
  if (!chainOk) return roFilesMissing;
  SetStatus("Disassembly completed!");
  return roCompleted;
}

}  // namespace vl
