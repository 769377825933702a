#include "app/gui/gui_services.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace vl::gui {
namespace {

class TQtFolderDialog final : public TFolderDialog {
 public:
  std::optional<QString> BrowseForFolder(QWidget* owner, const QString& startFolder) override {
    // The start folder is handed over as it stands; the dialog copes with one that does
    // not exist. No title, as the desktop's own folder dialog has none.
    const QUrl picked = QFileDialog::getExistingDirectoryUrl(
        owner, QString(), QUrl::fromLocalFile(startFolder), QFileDialog::ShowDirsOnly);
    // Cancelled, or an item that has no file-system path (a virtual location).
    if (picked.isEmpty() || !picked.isLocalFile()) return std::nullopt;
    const QString path = picked.toLocalFile();
    if (path.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(path);
  }
};

class TQtMessageDisplay final : public TMessageDisplay {
 public:
  void ShowMessage(QWidget* owner, const QString& text, TMessageKind kind) override {
    QMessageBox box(kind == mkError ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QApplication::applicationName(), text, QMessageBox::Ok, owner);
    box.exec();
  }
};

class TQtUrlOpener final : public TUrlOpener {
 public:
  void OpenUrl(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

}  // namespace

TGuiServices DesktopServices() {
  static TQtFolderDialog folderDialog;
  static TQtMessageDisplay messages;
  static TQtUrlOpener urlOpener;
  return TGuiServices{&folderDialog, &messages, &urlOpener};
}

}  // namespace vl::gui
