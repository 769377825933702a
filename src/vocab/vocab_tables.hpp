#pragma once
// The vocabulary tables of one run and the name lookups the listing writers use.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  // The class's name; none when its block was not found.
  std::optional<std::string> name;
  // What a superclass template takes from the class block, read with the class table so
  // that no class script is read again for each declaration: whether the script could be
  // read, the block's property count, and its property values and selectors as far as
  // the file holds them (words past the end of the file read as 0).
  bool scriptRead = false;
  uint16_t propertyCount = 0;
  std::vector<uint16_t> propertyValues;
  std::vector<uint16_t> propertySelectors;
};

struct TVocabTables {
  // Early scripts store selector numbers doubled; SelectorName halves them.
  bool halvesSelectors = false;

  std::vector<TWordEntry> words;      // word count = words.size() (16-bit)
  uint16_t classDataSize = 0;
  std::vector<TClassEntry> classes;   // class count = classes.size()
  std::vector<std::string> selectors; // selector count = selectors.size()
  std::vector<std::string> kernels;   // kernel count = kernels.size()

  // Empties every table; the order (words, classes, selectors, kernels) is the release order.
  void Release();
};

// The selector's name, or "selector[%d]"; never empty-handed.
std::string SelectorName(const TVocabTables& tables, uint16_t selector);
// The kernel function's name, or nullptr when the number is not below the kernel count.
const std::string* KernelName(const TVocabTables& tables, uint32_t number);
// The first word of the group in file order, or "vocgroup[%d]".
std::string WordGroupName(const TVocabTables& tables, uint16_t group);
// The class's entry, or nullptr when the number is not below the class count.
const TClassEntry* ClassLocation(const TVocabTables& tables, uint32_t classNumber);
// The class's name, or nullptr when there is no entry or no name was read.
const std::string* SpeciesName(const TVocabTables& tables, uint32_t classNumber);

}  // namespace vl
