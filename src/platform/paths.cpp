#include "platform/paths.hpp"

#include <algorithm>

#include "base/format.hpp"
#include "base/run_context.hpp"

namespace fs = std::filesystem;

namespace vl::platform {

fs::path PathFromText(std::string_view text) {
#if defined(_WIN32)
  // The narrow forms would go through the ANSI code page: take the text as UTF-8.
  return fs::path(std::u8string(text.begin(), text.end()));
#else
  return fs::path(std::string(text));
#endif
}

std::string TextFromPath(const fs::path& path) {
#if defined(_WIN32)
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.string();
#endif
}

void TrimOneSeparator(std::string& path, char separator) {
  if (!path.empty() && path.back() == separator) path.pop_back();
}

std::string JoinPath(std::string_view folder, std::string_view name, char separator) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  path += separator;
  path.append(name);
  return path;
}

TScriptPaths NextScriptPaths(std::string& gameDirectory, std::string& outputDirectory,
                             unsigned n, char separator) {
  TrimOneSeparator(gameDirectory, separator);
  TrimOneSeparator(outputDirectory, separator);
  return {JoinPath(gameDirectory, ScriptFileName(n), separator),
          JoinPath(outputDirectory, NumberedName("", n, ".sca"), separator)};
}

namespace {

constexpr unsigned kScriptNumbers = 1000;

size_t TrailingSeparators(const std::string& text, char separator) {
  size_t n = 0;
  while (n < text.size() && text[text.size() - 1 - n] == separator) ++n;
  return n;
}

// A directory text in the turn for script n: each turn so far (999 first, n's own
// included) has trimmed one trailing separator while there was one. Kept on purpose: a
// folder typed with several trailing separators gives different paths for different
// scripts (see ARCHITECTURE.md).
std::string_view AtTurn(const std::string& text, size_t trailing, unsigned n) {
  const size_t turns = kScriptNumbers - std::min(n, kScriptNumbers - 1);
  return std::string_view(text).substr(0, text.size() - std::min<size_t>(turns, trailing));
}

}  // namespace

TScriptPathList::TScriptPathList(std::string& gameDirectory, std::string& outputDirectory, char separator)
    : game_(gameDirectory),
      output_(outputDirectory),
      gameTrailing_(TrailingSeparators(gameDirectory, separator)),
      outputTrailing_(TrailingSeparators(outputDirectory, separator)),
      separator_(separator) {
  gameDirectory = std::string(AtTurn(game_, gameTrailing_, 0));
  outputDirectory = std::string(AtTurn(output_, outputTrailing_, 0));
}

std::string TScriptPathList::Script(unsigned n) const {
  return JoinPath(AtTurn(game_, gameTrailing_, n), ScriptFileName(n), separator_);
}

std::string TScriptPathList::Listing(unsigned n) const {
  return JoinPath(AtTurn(output_, outputTrailing_, n), NumberedName("", n, ".sca"), separator_);
}

}  // namespace vl::platform
