#pragma once
// Scripted stand-ins for the desktop services, so the windows can be driven headless.
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/gui/gui_services.hpp"

namespace vl::gui::testing {

class TScriptedFolderDialog final : public TFolderDialog {
 public:
  std::optional<QString> BrowseForFolder(QWidget*, const QString& startFolder) override {
    StartFolders.push_back(startFolder);
    if (!ThrowText.empty()) throw std::runtime_error(ThrowText);
    if (Answers.empty()) return std::nullopt;
    const QString answer = Answers.front();
    Answers.pop_front();
    if (answer.isNull()) return std::nullopt;
    return answer;
  }

  std::deque<QString> Answers;                 // a null text or none left: the user cancels
  std::vector<QString> StartFolders;           // one per dialog shown
  std::string ThrowText;                       // when set, the dialog throws it
};

class TRecordingMessages final : public TMessageDisplay {
 public:
  void ShowMessage(QWidget*, const QString& text, TMessageKind kind) override {
    Shown.emplace_back(text, kind);
    if (WhileShown) WhileShown(text);
  }
  std::vector<std::pair<QString, TMessageKind>> Shown;
  std::function<void(const QString&)> WhileShown;  // what the user does before closing the box
};

class TRecordingUrlOpener final : public TUrlOpener {
 public:
  void OpenUrl(const QUrl& url) override { Opened.push_back(url); }
  std::vector<QUrl> Opened;
};

struct TFakeServices {
  TScriptedFolderDialog FolderDialog;
  TRecordingMessages Messages;
  TRecordingUrlOpener UrlOpener;

  TGuiServices Services() { return {&FolderDialog, &Messages, &UrlOpener}; }
};

}  // namespace vl::gui::testing
