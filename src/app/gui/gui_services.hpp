#pragma once
// The few services of the desktop that the windows use: the folder dialog, the plain
// modal message box (also the display of an exception escaping a handler) and the
// opening of a web address. The windows see them only through these interfaces, so the
// tests can put scripted fakes in their place.
#include <QString>
#include <QUrl>
#include <optional>

class QWidget;

namespace vl::gui {

class TFolderDialog {
 public:
  virtual ~TFolderDialog() = default;
  // Shows the folder dialog modally with startFolder preselected (when it exists).
  // Returns the file-system path of the chosen folder, or nothing on cancel or when the
  // chosen item has no file-system path.
  virtual std::optional<QString> BrowseForFolder(QWidget* owner, const QString& startFolder) = 0;
};

enum TMessageKind { mkPlain, mkError };

class TMessageDisplay {
 public:
  virtual ~TMessageDisplay() = default;
  // Shows the text in a modal message box and returns when the user has closed it.
  virtual void ShowMessage(QWidget* owner, const QString& text, TMessageKind kind) = 0;
};

class TUrlOpener {
 public:
  virtual ~TUrlOpener() = default;
  // Hands the address to the user's web browser. The answer is not looked at.
  virtual void OpenUrl(const QUrl& url) = 0;
};

// The services one window uses. Every pointer is set; the objects outlive the windows.
struct TGuiServices {
  TFolderDialog* FolderDialog;
  TMessageDisplay* Messages;
  TUrlOpener* UrlOpener;
};

// The real desktop services: QFileDialog, QMessageBox and QDesktopServices.
TGuiServices DesktopServices();

}  // namespace vl::gui
