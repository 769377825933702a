#pragma once
// The command-line parse that both programs share: --help and --version, and usage errors.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>

namespace vl {

// Parses argv into `app`. --help and --version print on `out` and give 0; a usage error is
// said on `err`, in `program`'s name, and gives `usageCode`. Nothing when the program goes on.
inline std::optional<int> ParseOptions(CLI::App& app, int argc, const char* const* argv, const char* program,
                                       int usageCode, std::FILE* out, std::FILE* err) {
  // Options are -o and --output on every platform. CLI11 would also take /o on Windows, and
  // so read a folder written /Games/… (the current drive's root) as an option there.
  app.allow_windows_style_options(false);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), out);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::fprintf(out, "%s\n", app.version().c_str());
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(err, "%s: %s\nRun with --help for more information.\n", program, e.what());
    return usageCode;
  }
  return std::nullopt;
}

}  // namespace vl
