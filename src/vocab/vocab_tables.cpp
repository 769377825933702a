/*
 * Stores the vocabulary of a run and turns group, selector, kernel and class numbers into names.
 * Readers hand their file bytes to Hold and keep views into them, so those buffers must outlive
 * the tables that view them. Lookups return pointers into the tables or, for groups and selectors,
 * write a numbered placeholder.
 */
#include "vocab/vocab_tables.hpp"

#include "base/format.hpp"

namespace vl {

void TVocabTables::Release() {
  words.clear();
  words.shrink_to_fit();
  firstWordOfGroup.clear();
  firstWordOfGroup.shrink_to_fit();
  classDataSize = 0;
  classes.clear();
  classes.shrink_to_fit();
  templates.clear();
  templates.shrink_to_fit();
  selectors.clear();
  selectors.shrink_to_fit();
  kernels.clear();
  kernels.shrink_to_fit();
  splitExports.clear();
  splitExports.shrink_to_fit();
  // Last, because names and templates cleared above are views into these buffers.
  heldFiles_.clear();
  heldFiles_.shrink_to_fit();
}

void TVocabTables::StartWords(size_t count) {
  words.reserve(count);
  // One slot for each 12-bit group, 0 to 4095; -1 means no word yet.
  firstWordOfGroup.assign(0x1000, -1);
}

const TWordEntry& TVocabTables::AddWord(uint16_t group, const std::string& text) {
  // Runs before the push, so words.size() is the new word's own index: if the third word is the
  // first of group 5, slot 5 becomes 2, and later words of group 5 leave it alone.
  if (group < firstWordOfGroup.size() && firstWordOfGroup[group] < 0)
    firstWordOfGroup[group] = static_cast<int32_t>(words.size());
  words.push_back({group, text});
  return words.back();
}

void TVocabTables::DropWords() {
  words.clear();
  // Cleared with the words, or its indices would point into an empty list.
  firstWordOfGroup.clear();
}

TByteView TVocabTables::Hold(std::vector<uint8_t> bytes) {
  // Moving a vector keeps its buffer, so earlier views survive the list's growth.
  heldFiles_.push_back(std::move(bytes));
  return TByteView(heldFiles_.back());
}

std::string SelectorName(const TVocabTables& tables, uint16_t selector) {
  // Shares the listing's writer, so both spell a name alike: with halvesSelectors set and 100
  // names, selector 300 gives "selector[150]".
  return WrittenText([&](TTextWriter& out) { WriteSelectorName(out, tables, selector); });
}

const std::string_view* KernelName(const TVocabTables& tables, uint32_t number) {
  return number < tables.kernels.size() ? &tables.kernels[number] : nullptr;
}

std::string WordGroupName(const TVocabTables& tables, uint16_t group) {
  return WrittenText([&](TTextWriter& out) { WriteWordGroupName(out, tables, group); });
}

TTextWriter& WriteWordGroupName(TTextWriter& out, const TVocabTables& tables, uint16_t group) {
  // A filled index is trusted fully: -1 leads straight to the placeholder, with no search.
  if (!tables.firstWordOfGroup.empty()) {
    if (group < tables.firstWordOfGroup.size() && tables.firstWordOfGroup[group] >= 0)
      return out.Raw(tables.words[static_cast<size_t>(tables.firstWordOfGroup[group])].text);
  } else {
    for (const TWordEntry& entry : tables.words)
      if (entry.group == group) return out.Raw(entry.text);
  }
  return out.Put("vocgroup[").Dec(group).Put(']');
}

const TClassEntry* ClassLocation(const TVocabTables& tables, uint32_t classNumber) {
  return classNumber < tables.classes.size() ? &tables.classes[classNumber] : nullptr;
}

const std::string_view* SpeciesName(const TVocabTables& tables, uint32_t classNumber) {
  const TClassEntry* entry = ClassLocation(tables, classNumber);
  // Points at the view inside the entry; an empty name still gives a non-null result.
  return entry && entry->name ? &*entry->name : nullptr;
}

}  // namespace vl
