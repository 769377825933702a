// vesperline-gui: the desktop window of Vesperline.
//
//   vesperline-gui                      opens the main window
//   vesperline-gui --screenshot DIR     renders the three windows into PNG files in DIR,
//                                       without a display, and ends
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "app/gui/application.hpp"
#include "app/gui/decomp_win.hpp"
#include "app/gui/pictures.hpp"
#include "app/gui/screenshots.hpp"

int main(int argc, char** argv) {
  const bool screenshots = argc == 3 && std::strcmp(argv[1], "--screenshot") == 0;
  if (screenshots && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  const vl::gui::TGuiServices services = vl::gui::DesktopServices();
  std::unique_ptr<vl::gui::TApplication> application;
  try {
    application = std::make_unique<vl::gui::TApplication>(argc, argv, *services.Messages);
    application->setWindowIcon(QIcon(vl::gui::IconPicture()));
    if (screenshots) return vl::gui::RenderScreenshots(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    vl::gui::TDecompWin window(services);
    window.show();
    return application->exec();
  } catch (const std::exception& error) {
    if (application) {
      QMessageBox::critical(nullptr, QStringLiteral("Vesperline"),
                            QString::fromLocal8Bit(error.what()));
    } else {
      std::fprintf(stderr, "Vesperline: %s\n", error.what());
    }
    return 1;  // a fatal error: the window could not be made or the loop broke off
  }
}
