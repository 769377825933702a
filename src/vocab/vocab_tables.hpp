#pragma once
// The vocabulary tables of one run and the name lookups the listing writers use.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/text_writer.hpp"

namespace vl {

struct TWordEntry {
  uint16_t group = 0;  // 12 bits used
  std::string text;
};

// What a superclass template takes from a class block: its property values and selectors,
// as far as the class script holds their words. The words stay in the class script's bytes:
// each class script keeps one held span that covers all of its templates, so that many
// classes whose counts reach over the same bytes cost those bytes once.
struct TClassTemplate {
  TByteView words;           // the held span of the class script
  uint32_t valuesAt = 0;     // position of the first value in `words`
  uint32_t selectorsAt = 0;  // position of the first selector in `words`
  uint32_t valueCount = 0;
  uint32_t selectorCount = 0;
  // The values and the selectors, into `out` (its room is reused).
  void ValuesInto(std::vector<uint16_t>& out) const { ReadInto(valuesAt, valueCount, out); }
  void SelectorsInto(std::vector<uint16_t>& out) const { ReadInto(selectorsAt, selectorCount, out); }

 private:
  void ReadInto(uint32_t at, uint32_t count, std::vector<uint16_t>& out) const {
    out.resize(count);
    // The words that lie wholly inside the span are read straight; a last one cut by its
    // end reads its missing byte as 0.
    const uint64_t whole = at < words.Size() ? (words.Size() - at) / 2 : 0;
    const uint32_t straight = static_cast<uint32_t>(std::min<uint64_t>(count, whole));
    const uint8_t* p = words.Data() + (straight > 0 ? at : 0);
    for (uint32_t i = 0; i < straight; ++i) out[i] = static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8);
    for (uint32_t i = straight; i < count; ++i) out[i] = words.Word(uint64_t{at} + 2 * i);
  }
};

struct TClassEntry {
  // Always recorded, also when the class script could not be opened, so that a
  // fallback name can show which script failed.
  uint16_t scriptNumber = 0;
  // File position of the class block's type word; only when the block was found.
  std::optional<uint16_t> blockPosition;
  // The class's name, a view into its class script held by the tables; none when its block
  // was not found.
  std::optional<std::string_view> name;
  // Whether the class script could be read, and where in TVocabTables::templates the
  // block's template was put (kNoTemplate when its block was not found). Templates are
  // read with the class table, so that no class script is read again per declaration.
  bool scriptRead = false;
  // Whether the source found the class script damaged and said so when the table was read.
  bool scriptDamaged = false;
  static constexpr uint32_t kNoTemplate = UINT32_MAX;
  uint32_t templateIndex = kNoTemplate;
};

// One export of a split script: a code offset, or the heap offset of an object record.
struct TSplitExport {
  uint16_t value = 0;
  bool isObject = false;
};

struct TVocabTables {
  // Early scripts store selector numbers doubled; SelectorName halves them.
  bool halvesSelectors = false;

  std::vector<TWordEntry> words;      // word count = words.size()
  // For each 12-bit group number, the index of its first word in file order, or -1. Made by
  // the word list's readers so that naming a group costs no search; without it the words are
  // searched. A group may have several words, and a word several groups.
  std::vector<int32_t> firstWordOfGroup;
  uint16_t classDataSize = 0;
  std::vector<TClassEntry> classes;   // class count = classes.size()
  std::vector<TClassTemplate> templates;  // of the classes whose block was found
  // Selector and kernel names are views into the files they were read from, which the tables
  // hold: a file whose offsets all name one long record costs its size once, not per name.
  std::vector<std::string_view> selectors; // selector count = selectors.size()
  std::vector<std::string_view> kernels;   // kernel count = kernels.size()
  // Split scripts only: the exports of every script, by script number (callb and calle name
  // the procedure an export index gives).
  std::vector<std::vector<TSplitExport>> splitExports;

  // The word list, as its readers fill it: StartWords once, then AddWord for each word in
  // file order (the group is a 12-bit number); DropWords empties it again.
  void StartWords(size_t count);
  const TWordEntry& AddWord(uint16_t group, const std::string& text);
  void DropWords();

  // Keeps a file's bytes until Release(); the view stays valid as long.
  TByteView Hold(std::vector<uint8_t> bytes);

  // Empties every table; the order (words, classes, selectors, kernels) is the release order.
  // The held files go last.
  void Release();

 private:
  std::vector<std::vector<uint8_t>> heldFiles_;
};

// The selector's name, or "selector[%d]"; never empty-handed.
std::string SelectorName(const TVocabTables& tables, uint16_t selector);
// The selector's name from the table, or nullptr when it has none there.
inline const std::string_view* SelectorNameOf(const TVocabTables& tables, uint16_t selector) {
  const uint16_t n = tables.halvesSelectors ? static_cast<uint16_t>(selector >> 1) : selector;
  return n < tables.selectors.size() ? &tables.selectors[n] : nullptr;
}
// The same name, written straight into a listing.
inline TTextWriter& WriteSelectorName(TTextWriter& out, const TVocabTables& tables, uint16_t selector) {
  if (const std::string_view* name = SelectorNameOf(tables, selector)) return out.Raw(*name);
  const uint16_t n = tables.halvesSelectors ? static_cast<uint16_t>(selector >> 1) : selector;
  return out.Put("selector[").Dec(n).Put(']');
}
// The kernel function's name, or nullptr when the number is not below the kernel count.
const std::string_view* KernelName(const TVocabTables& tables, uint32_t number);
// The first word of the group in file order, or "vocgroup[%d]".
std::string WordGroupName(const TVocabTables& tables, uint16_t group);
// The same name, written straight into a listing.
TTextWriter& WriteWordGroupName(TTextWriter& out, const TVocabTables& tables, uint16_t group);
// The class's entry, or nullptr when the number is not below the class count.
const TClassEntry* ClassLocation(const TVocabTables& tables, uint32_t classNumber);
// The class's name, or nullptr when there is no entry or no name was read.
const std::string_view* SpeciesName(const TVocabTables& tables, uint32_t classNumber);

}  // namespace vl
