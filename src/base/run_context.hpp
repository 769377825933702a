#pragma once
// What every subsystem of a run sees: the generation flags, the two directory texts and
// the reporting channels. The run driver's TRunState (app/) extends it with the tables.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/game_source.hpp"
#include "base/text_writer.hpp"

namespace vl {

enum TSciVersion { svEarlySci0, svSci0, svSci1 };

struct TRunContext {
  bool IsSci1 = false;
  bool IsEarlySci0 = false;
  std::string GameDirectory;
  std::string OutputDirectory;
  // The game's files for this run; set by the run driver (or a test) before any reader runs.
  const TGameSource* Source = nullptr;
  // Creates the output at `path` (a listing); nothing when it cannot be created.
  std::function<std::unique_ptr<TOutputSink>(const std::string& path)> OpenOutput;

  // Bound by the front end: the Messages list, the status line and the modal message box.
  std::function<void(const std::string&)> OnMessage;
  std::function<void(const std::string&)> OnStatus;
  std::function<void(const std::string&)> OnMessageBox;

  void AddMessage(const std::string& text) const {
    if (OnMessage) OnMessage(text);
  }
  void SetStatus(const std::string& text) const {
    if (OnStatus) OnStatus(text);
  }
  void ShowMessageBox(const std::string& text) const {
    if (OnMessageBox) OnMessageBox(text);
  }

  // The file `name` of the game folder; a damaged file is reported as a message.
  std::optional<TInputFile> ReadGameFile(std::string_view name, uint64_t maxBytes = kWholeFile) const {
    if (!Source) return std::nullopt;
    return Source->Read(name, maxBytes, [this](const std::string& text) { AddMessage(text); });
  }

  std::unique_ptr<TOutputSink> CreateOutput(const std::string& path) const {
    return OpenOutput ? OpenOutput(path) : nullptr;
  }

  void SetVersion(TSciVersion version) {
    IsEarlySci0 = version == svEarlySci0;
    IsSci1 = version == svSci1;
  }
  TSciVersion Version() const { return IsSci1 ? svSci1 : IsEarlySci0 ? svEarlySci0 : svSci0; }
};

// "script.NNN", and the path that messages and the status line show for it.
std::string ScriptFileName(unsigned scriptNumber);
std::string ScriptPath(const std::string& directory, unsigned scriptNumber);

}  // namespace vl
