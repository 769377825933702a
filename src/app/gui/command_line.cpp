#include "app/gui/command_line.hpp"

#include <CLI/CLI.hpp>

#include "app/version.hpp"

namespace vl::gui {

std::optional<int> ParseGuiCommandLine(int argc, const char* const* argv, bool qtOptionsLeft,
                                       TGuiOptions& options, std::FILE* out, std::FILE* err) {
  CLI::App app{"Vesperline's window: disassembles the compiled scripts of SCI games into .sca "
               "listings, with folder browsing, help and about boxes.",
               "vesperline-gui"};
  app.add_option("--screenshot", options.ScreenshotDir,
                 "Render the main window, the help window and the about box into PNG files "
                 "in DIR without a display, and end")
      ->option_text("DIR");
  app.set_version_flag("--version", VersionLine("vesperline-gui"));
  app.footer("Qt's own options, such as -platform NAME or -style NAME, are accepted too.");
  app.allow_extras(qtOptionsLeft);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), out);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::fprintf(out, "%s\n", app.version().c_str());
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(err, "vesperline-gui: %s\nRun with --help for more information.\n", e.what());
    return 64;
  }
  return std::nullopt;
}

}  // namespace vl::gui
