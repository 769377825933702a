#pragma once
// vesperline-gui's own command line: --help, --version and --screenshot DIR. Qt's options
// (-platform NAME, -style NAME, ...) are taken out of the arguments by the application
// object, so they are let through before it exists and are errors after.
#include <cstdio>
#include <optional>
#include <string>

namespace vl::gui {

struct TGuiOptions {
  std::string ScreenshotDir;  // empty: open the window
};

// Reads the arguments into `options`. Gives the exit code when the program is to end at
// once (help or version printed on `out`: 0; a usage error on `err`: 64), else nothing.
std::optional<int> ParseGuiCommandLine(int argc, const char* const* argv, bool qtOptionsLeft,
                                       TGuiOptions& options, std::FILE* out, std::FILE* err);

}  // namespace vl::gui
