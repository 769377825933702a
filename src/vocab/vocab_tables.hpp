#pragma once
// The vocabulary tables of one run and the name lookups the listing writers use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"

namespace vl {

struct TWordEntry {
  uint16_t group = 0;  // 12 bits used
  std::string text;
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
  // The class script as the class scan read it (held by the tables); none when it was not
  // read, and the script is then read again when it is needed.
  std::optional<TByteView> script;
};

struct TVocabTables {
  // Selector numbers of the earliest generation are stored doubled; SelectorName halves them.
  bool isEarlySci0 = false;

  std::vector<TWordEntry> words;      // word count = words.size() (16-bit)
  // For each 12-bit group number, the index of its first word in file order, or -1. Made by
  // ReadWordList so that naming a group costs no search; without it the words are searched.
  std::vector<int32_t> firstWordOfGroup;
  uint16_t classDataSize = 0;
  std::vector<TClassEntry> classes;   // class count = classes.size()
  // Selector and kernel names are views into the files they were read from, which the tables
  // hold: a file whose offsets all name one long record costs its size once, not per name.
  std::vector<std::string_view> selectors; // selector count = selectors.size()
  std::vector<std::string_view> kernels;   // kernel count = kernels.size()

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
// The kernel function's name, or nullptr when the number is not below the kernel count.
const std::string_view* KernelName(const TVocabTables& tables, uint32_t number);
// The first word of the group in file order, or "vocgroup[%d]".
std::string WordGroupName(const TVocabTables& tables, uint16_t group);
// The class's entry, or nullptr when the number is not below the class count.
const TClassEntry* ClassLocation(const TVocabTables& tables, uint32_t classNumber);
// The class's name, or nullptr when there is no entry or no name was read.
const std::string_view* SpeciesName(const TVocabTables& tables, uint32_t classNumber);

}  // namespace vl
