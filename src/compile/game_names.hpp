#pragma once
// What the compiler knows of the game a script is compiled for: selector, kernel and class
// numbers by name, the classes' property lists, the parser's words and the export tables
// of its compiled scripts. Filled from the vocabulary tables by FromVocabTables.
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/game_source.hpp"
#include "vocab/vocab_tables.hpp"

namespace vl::compile {

// Hashing for tables of names that are asked by a view of the name (no string is made for
// a lookup).
struct TNameHash {
  using is_transparent = void;
  // Names are short: eight bytes at a time, mixed by a multiply (the tables take the
  // remainder by a prime, so the low bits need not be perfect); the last bytes are read as
  // one word that may overlap those before it, not one by one.
  size_t operator()(std::string_view name) const {
    const size_t n = name.size();
    const char* const d = name.data();
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    uint64_t w = 0;
    if (n >= 8) {
      for (size_t i = 0; i + 8 < n; i += 8) {
        std::memcpy(&w, d + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
      }
      std::memcpy(&w, d + n - 8, 8);
    } else if (n >= 4) {
      uint32_t lo = 0, hi = 0;
      std::memcpy(&lo, d, 4);
      std::memcpy(&hi, d + n - 4, 4);
      w = lo | uint64_t{hi} << 32;
    } else if (n > 0) {
      w = static_cast<unsigned char>(d[0]) | uint64_t{static_cast<unsigned char>(d[n / 2])} << 8 |
          uint64_t{static_cast<unsigned char>(d[n - 1])} << 16;
    }
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
template <typename T>
using TNameTable = std::unordered_map<std::string, T, TNameHash, std::equal_to<>>;

struct TClassInfo {
  std::string name;
  uint16_t number = 0;
  uint16_t script = 0;
  // The properties after the four fixed ones (species, superClass, -info-, name): their
  // selectors and initial values.
  std::vector<uint16_t> selectors;
  std::vector<uint16_t> values;
  bool known = false;  // its class block was found
};

struct TGameNames {
  // Split scripts (SCI1.1): nine fixed properties (0x1000 … 0x1007 and name) lead every
  // object, not four (species, superClass, -info-, name).
  bool split = false;
  TNameTable<uint16_t> selectors;
  std::vector<std::string> selectorNames;  // by number, new selectors appended
  // The next number a new selector gets: one past the highest the game has.
  uint32_t nextSelector = 0;
  TNameTable<uint16_t> kernels;
  std::vector<TClassInfo> classes;  // by class number
  TNameTable<uint16_t> classByName;
  TNameTable<uint16_t> words;  // parser word -> group
  // The export table (SCI0/SCI1: code or object offsets) of the game's compiled script N.
  std::function<std::optional<std::vector<uint16_t>>(uint16_t script)> exportsOf;

  // The name that looks up selector `number` (its name, when no lower number has it too);
  // empty for any other number.
  std::string_view NameOf(uint16_t number) const {
    return number < selectorNamed.size() && selectorNamed[number] ? std::string_view(selectorNames[number])
                                                                   : std::string_view();
  }
  // For each selector number, whether its name looks it up (see FromVocabTables).
  std::vector<bool> selectorNamed;

  const TClassInfo* Class(std::string_view name) const {
    const auto it = classByName.find(name);
    return it == classByName.end() ? nullptr : &classes[it->second];
  }
};

// The names of a run's vocabulary tables (the selector table's own count is taken as it is).
TGameNames FromVocabTables(const TVocabTables& tables, bool split = false);

// The export table of a script file of blocks (after its 2-byte header): the public block's
// entries; none when the file has no public block.
std::optional<std::vector<uint16_t>> BlockScriptExports(const std::vector<uint8_t>& file, bool early);
// exportsOf for TGameNames: the game's compiled script.NNN read through `source` (which must
// outlive the names).
std::function<std::optional<std::vector<uint16_t>>(uint16_t)> ExportsFromSource(const TGameSource& source, bool early);

}  // namespace vl::compile
