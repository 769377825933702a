#pragma once
// What every subsystem of a run sees: the generation flags, the two directory texts and
// the reporting channels. The run driver's TRunState (app/) extends it with the tables.
#include <functional>
#include <string>

namespace vl {

enum TSciVersion { svEarlySci0, svSci0, svSci1 };

struct TRunContext {
  bool IsSci1 = false;
  bool IsEarlySci0 = false;
  std::string GameDirectory;
  std::string OutputDirectory;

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

  void SetVersion(TSciVersion version) {
    IsEarlySci0 = version == svEarlySci0;
    IsSci1 = version == svSci1;
  }
  TSciVersion Version() const { return IsSci1 ? svSci1 : IsEarlySci0 ? svEarlySci0 : svSci0; }
};

}  // namespace vl
