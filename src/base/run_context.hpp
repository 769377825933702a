#pragma once
// What every subsystem of a run sees: the generation flags, the two directory texts and
// the reporting channels. The run driver's TRunState (app/) extends it with the tables.
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/game_source.hpp"

namespace vl {

enum TSciVersion { svEarlySci0, svSci0, svSci1 };

struct TRunContext {
  bool IsSci1 = false;
  bool IsEarlySci0 = false;
  std::string GameDirectory;
  std::string OutputDirectory;
  // The game's files for this run; set by the run driver (or a test) before any reader runs.
  const TGameSource* Source = nullptr;

  // Bound by the front end: the Messages list, the status line and the modal message box.
  std::function<void(const std::string&)> OnMessage;
  std::function<void(const std::string&)> OnStatus;
  std::function<void(const std::string&)> OnMessageBox;
  // The diagnostic line of a failed declaration; unbound, it goes to standard error.
  std::function<void(const std::string&)> OnDiagnostic;

  void AddMessage(const std::string& text) const {
    if (OnMessage) OnMessage(text);
  }
  void SetStatus(const std::string& text) const {
    if (OnStatus) OnStatus(text);
  }
  void ShowMessageBox(const std::string& text) const {
    if (OnMessageBox) OnMessageBox(text);
  }
  void Diagnose(const std::string& text) const {
    if (OnDiagnostic) {
      OnDiagnostic(text);
      return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  }

  // A listing that could not be created or written whole: the message is added and the
  // run counts the loss, so that a front end can tell the run did not deliver everything.
  void ReportListingFailure(const std::string& message) const {
    ++listingFailures_;
    AddMessage(message);
  }
  unsigned ListingFailures() const { return listingFailures_; }

  // The file `name` of the game folder; a damaged file is reported as a message.
  std::optional<TInputFile> ReadGameFile(std::string_view name, uint64_t maxBytes = kWholeFile) const {
    if (!Source) return std::nullopt;
    return Source->Read(name, maxBytes, [this](const std::string& text) { AddMessage(text); });
  }

  void SetVersion(TSciVersion version) {
    IsEarlySci0 = version == svEarlySci0;
    IsSci1 = version == svSci1;
  }
  TSciVersion Version() const { return IsSci1 ? svSci1 : IsEarlySci0 ? svEarlySci0 : svSci0; }

 protected:
  void ResetListingFailures() { listingFailures_ = 0; }

 private:
  mutable std::atomic<unsigned> listingFailures_{0};
};

// The longest script file the format can address: the 2-byte header and 65,535 bytes of
// data, every offset being a 16-bit number.
inline constexpr uint64_t kScriptFileLimit = 2 + 0xFFFF;

// "script.NNN", and the path that messages and the status line show for it.
std::string ScriptFileName(unsigned scriptNumber);
std::string ScriptPath(const std::string& directory, unsigned scriptNumber);

}  // namespace vl
