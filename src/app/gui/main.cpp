// vesperline-gui: the desktop window of Vesperline.
//
//   vesperline-gui                      opens the main window
//   vesperline-gui --screenshot DIR     renders the three windows into PNG files in DIR,
//                                       without a display, and ends
//   vesperline-gui --help | --version   prints and ends, without a display
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/gui/application.hpp"
#include "app/gui/command_line.hpp"
#include "app/gui/decomp_win.hpp"
#include "app/gui/pictures.hpp"
#include "app/gui/screenshots.hpp"

int main(int argc, char** argv) {
  vl::gui::TGuiOptions options;
  // Help, version and our own options before the application object looks for a display.
  if (const auto code = vl::gui::ParseGuiCommandLine(argc, argv, true, options, stdout, stderr))
    return *code;
  const bool screenshots = !options.ScreenshotDir.empty();
  if (screenshots && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  const vl::gui::TGuiServices services = vl::gui::DesktopServices();
  std::unique_ptr<vl::gui::TApplication> application;
  try {
    application = std::make_unique<vl::gui::TApplication>(argc, argv, *services.Messages);
    // What Qt has not taken for itself is ours, and must be known.
    if (const auto code =
            vl::gui::ParseGuiCommandLine(argc, argv, false, options, stdout, stderr))
      return *code;
    application->setWindowIcon(QIcon(vl::gui::IconPicture()));
    if (screenshots)
      return vl::gui::RenderScreenshots(QString::fromLocal8Bit(options.ScreenshotDir)) ? 0 : 1;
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
