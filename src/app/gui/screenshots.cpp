/*
 * Shows each of the three windows in turn, grabs it into a PNG file and hides it again. A failed
 * picture does not stop the others, but makes the overall result false.
 */
#include "app/gui/screenshots.hpp"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "app/gui/about_win.hpp"
#include "app/gui/decomp_win.hpp"
#include "app/gui/help_win.hpp"

namespace vl::gui {
namespace {

bool Save(QWidget& window, const QDir& directory, const char* name) {
  window.show();
  // Pending layout and paint events are handled before the grab.
  QApplication::processEvents();
  const QString path = directory.filePath(QString::fromLatin1(name));
  const bool saved = window.grab().save(path, "PNG");
  if (!saved) std::fprintf(stderr, "Cannot write %s\n", QFile::encodeName(path).constData());
  window.hide();
  return saved;
}

}  // namespace

bool RenderScreenshots(const QString& directory) {
  QDir target(directory);
  if (!target.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "Cannot create %s\n", QFile::encodeName(directory).constData());
    return false;
  }
  TDecompWin main;
  // Declared after its parent, so it is destroyed first and the parent does not delete a stack
  // object.
  THelpWin help(&main);
  auto* about = new TAboutWin(DesktopServices(), &main);  // owned by the main window
  about->setAttribute(Qt::WA_DeleteOnClose, false);
  bool saved = Save(main, target, "main-window.png");
  // Save stands left of && so that it runs even after an earlier failure.
  saved = Save(help, target, "help-window.png") && saved;
  saved = Save(*about, target, "about-box.png") && saved;
  return saved;
}

}  // namespace vl::gui
