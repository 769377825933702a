/*
 * Reads the window program's own options into `options`; a returned number is the exit code to end
 * with at once, and an empty result lets the program go on.
 */
#include "app/gui/command_line.hpp"

#include <CLI/CLI.hpp>

#include "app/parse_options.hpp"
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
  // When Qt's options are still among the arguments, unknown words are let through; otherwise they
  // count as usage errors.
  app.allow_extras(qtOptionsLeft);
  return ParseOptions(app, argc, argv, "vesperline-gui", 64, out, err);
}

}  // namespace vl::gui
