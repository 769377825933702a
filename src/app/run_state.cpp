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
      const platform::TScriptPaths paths =
          platform::NextScriptPaths(GameDirectory, OutputDirectory, static_cast<unsigned>(n));
      SetStatus("Disassembling: " + paths.script);
      DisassembleScript(ctx, paths.script, paths.listing);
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
