#include "base/game_source.hpp"

#include <algorithm>

#include "base/format.hpp"
#include "base/run_context.hpp"

namespace vl {

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return lower;
}

std::optional<TInputFile> TMemorySource::Read(std::string_view name, uint64_t maxBytes,
                                              const TSourceReport& /*report*/) const {
  auto found = files_.find(name);
  if (found == files_.end()) {
    const std::string wanted = LowerAscii(name);
    found = std::find_if(files_.begin(), files_.end(),
                         [&](const auto& file) { return LowerAscii(file.first) == wanted; });
    if (found == files_.end()) return std::nullopt;
  }
  const std::vector<uint8_t>& all = found->second;
  TInputFile file;
  file.length = all.size();
  const size_t take = static_cast<size_t>(std::min<uint64_t>(all.size(), maxBytes));
  file.bytes.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(take));
  return file;
}

std::string ScriptFileName(unsigned scriptNumber) { return Format("script.%03u", scriptNumber); }

std::string ScriptPath(const std::string& directory, unsigned scriptNumber) {
  return directory + kPathSeparator + ScriptFileName(scriptNumber);
}

}  // namespace vl
