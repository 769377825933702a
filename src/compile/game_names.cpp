// Vocabulary tables -> the compiler's name maps. Where a name is given to two numbers, the
// first (lowest) number keeps it.
#include "compile/game_names.hpp"

#include <algorithm>
#include <cstdio>

namespace vl::compile {

TGameNames FromVocabTables(const TVocabTables& tables, bool split) {
  TGameNames names;
  names.split = split;
  for (size_t i = 0; i < tables.selectors.size(); ++i) {
    names.selectors.emplace(std::string(tables.selectors[i]), static_cast<uint16_t>(i));
    names.selectorNames.emplace_back(tables.selectors[i]);
  }
  names.nextSelector = static_cast<uint32_t>(tables.selectors.size());
  names.selectorNamed.resize(names.selectorNames.size());
  for (size_t i = 0; i < names.selectorNames.size(); ++i) {
    const auto it = names.selectors.find(names.selectorNames[i]);
    names.selectorNamed[i] = it != names.selectors.end() && it->second == i;
  }
  for (size_t i = 0; i < tables.kernels.size(); ++i)
    names.kernels.emplace(std::string(tables.kernels[i]), static_cast<uint16_t>(i));
  names.classes.resize(tables.classes.size());
  std::vector<uint16_t> words;
  for (size_t k = 0; k < tables.classes.size(); ++k) {
    const TClassEntry& entry = tables.classes[k];
    TClassInfo& info = names.classes[k];
    info.number = static_cast<uint16_t>(k);
    info.script = entry.scriptNumber;
    if (!entry.name) continue;
    info.name = std::string(*entry.name);
    info.known = true;
    if (entry.templateIndex != TClassEntry::kNoTemplate && entry.templateIndex < tables.templates.size()) {
      const TClassTemplate& t = tables.templates[entry.templateIndex];
      // The template starts at the first property after the four fixed ones (species,
      // superClass, -info-, name) and counts them too: its first count - 4 entries are the
      // class's own properties.
      t.ValuesInto(info.values);
      t.SelectorsInto(info.selectors);
      if (split) {
        // A split class's template is its whole record and its whole property list: the
        // nine fixed words first.
        const size_t fixed = std::min<size_t>(9, std::min(info.values.size(), info.selectors.size()));
        info.values.erase(info.values.begin(), info.values.begin() + static_cast<std::ptrdiff_t>(fixed));
        info.selectors.erase(info.selectors.begin(), info.selectors.begin() + static_cast<std::ptrdiff_t>(fixed));
      } else {
        const size_t own = info.values.size() >= 4 ? info.values.size() - 4 : 0;
        info.values.resize(own);
        info.selectors.resize(std::min(own, info.selectors.size()));
      }
      info.values.resize(info.selectors.size());
    }
    names.classByName.emplace(info.name, info.number);
  }
  for (const TWordEntry& w : tables.words) names.words.emplace(w.text, w.group);
  if (split) {
    // A split game's export tables were read with the vocabularies.
    std::vector<std::vector<uint16_t>> exports(tables.splitExports.size());
    for (size_t n = 0; n < exports.size(); ++n)
      for (const TSplitExport& e : tables.splitExports[n]) exports[n].push_back(e.value);
    names.exportsOf = [exports = std::move(exports)](uint16_t script) -> std::optional<std::vector<uint16_t>> {
      if (script >= exports.size() || exports[script].empty()) return std::nullopt;
      return exports[script];
    };
  }
  return names;
}

std::optional<std::vector<uint16_t>> BlockScriptExports(const std::vector<uint8_t>& file, bool early) {
  auto word = [&](size_t at) -> uint32_t {
    return at + 1 < file.size() ? static_cast<uint32_t>(file[at] | file[at + 1] << 8) : 0;
  };
  size_t p = 2 + (early ? 2 : 0);
  while (p + 4 <= file.size()) {
    const uint32_t type = word(p), size = word(p + 2);
    if (type == 0 || size < 4) break;
    if (type == 7) {
      const uint32_t count = word(p + 4);
      std::vector<uint16_t> exports;
      for (uint32_t i = 0; i < count && p + 6 + 2 * i + 1 < file.size() && 6 + 2 * i < size; ++i)
        exports.push_back(static_cast<uint16_t>(word(p + 6 + 2 * i)));
      return exports;
    }
    p += size;
  }
  return std::nullopt;
}

std::function<std::optional<std::vector<uint16_t>>(uint16_t)> ExportsFromSource(const TGameSource& source, bool early) {
  return [&source, early](uint16_t script) -> std::optional<std::vector<uint16_t>> {
    char name[24];
    std::snprintf(name, sizeof name, "script.%03u", unsigned{script});
    const auto file = source.Read(name, kResourceFileLimit, [](const std::string&) {});
    if (!file) return std::nullopt;
    return BlockScriptExports(file->bytes, early);
  };
}

}  // namespace vl::compile
