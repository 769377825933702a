#include "app/run_state.hpp"

#include "base/format.hpp"
#include "platform/files.hpp"
#include "script/walker.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl {

TRunState::TRunState() : image_(std::make_unique<TScriptImage>()) {}

TRunOutcome TRunState::RunDisassembly(const std::string& gameDirectory,
                                      const std::string& outputDirectory) {
  Vocab.Release();
  Vocab.isEarlySci0 = IsEarlySci0;
  References.global.ClearAll();
  ResetListingFailures();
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
  const std::unique_ptr<TGameSource> source =
      OpenGame ? OpenGame(GameDirectory) : std::make_unique<platform::TFolderSource>(GameDirectory);
  Source = source.get();
  const bool chainOk = (IsSci1 || ReadWordList(*this, Vocab)) && ReadClassTable(*this, Vocab) &&
                       ReadSelectorNames(*this, Vocab) && ReadKernelNames(*this, Vocab);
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
