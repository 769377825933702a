#include "platform/paths.hpp"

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

}  // namespace vl::platform
