#pragma once
// Builders for split scripts ("1.001.000+"): a script resource (exports, property lists,
// method dictionaries, code, relocation table) and its heap resource (locals, object records,
// strings, relocation table), laid out as the format lays them out. Heap offsets are known as
// soon as every local, object and string is added, so code can load them (lofsa takes an
// absolute heap offset: pass it as a plain number).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "testkit/builder.hpp"

namespace vl::testkit {

// The selectors of a record's nine fixed words (the ninth is `name`, whatever its number).
inline constexpr uint16_t kFirstFixedSelector = 0x1000;

struct SplitObject {
  std::string name;              // empty: no name (word 8 is 0, not relocated)
  bool isClass = false;
  uint16_t species = 0;          // a class's number (an instance's word 5 is 0xFFFF)
  uint16_t superclass = 0xFFFF;  // a class's superclass, an instance's class
  uint16_t info = 0;             // bit 0x8000 is set for a class
  uint16_t nameSelector = 0;     // a class's ninth property selector
  std::vector<uint16_t> values;     // properties after the nine fixed words
  std::vector<uint16_t> selectors;  // a class's selectors of those properties
  // Properties (index into `values`) that hold the heap offset of a string (key).
  std::map<size_t, std::string> stringValues;
  std::vector<std::pair<uint16_t, std::string>> methods;  // selector, code label
};

// An export: a code label, or an object's name.
struct ExportCode { std::string label; };
struct ExportObject { std::string name; };
using SplitExport = std::variant<ExportCode, ExportObject, uint16_t>;  // a raw number: unrelocated

struct SplitFiles {
  Bytes script;  // with its 2-byte header 0x82 0x00
  Bytes heap;    // with its 2-byte header 0x91 0x00
};

class SplitScriptBuilder {
 public:
  // ---- heap ----
  void Local(uint16_t value);
  void LocalString(const std::string& key);  // a local that holds a string's offset
  void String(const std::string& key, const std::string& text);
  void Object(const SplitObject& object);
  // The heap offset of an object (by name) or a string (by key); valid once the heap's items
  // are all added.
  uint16_t HeapOffset(const std::string& nameOrKey) const;

  // ---- script ----
  void Export(const SplitExport& e);
  void Header(uint16_t word2, uint16_t word4) { word2_ = word2, word4_ = word4; }
  // Where the code starts; valid once every export and object is added.
  uint16_t CodeStart() const;
  void Code(const Asm& code) { code_ = code; }
  // Extra script relocation entries (for hostile tables), added after the computed ones.
  void ExtraRelocation(uint16_t offset) { extraRelocations_.push_back(offset); }
  // Without the pad byte that keeps the relocation table at an even offset.
  void NoCodePadding() { padCode_ = false; }
  // Without the pad byte after the heap's strings, so that its relocation table may start
  // at an odd offset.
  void NoStringPadding() { padStrings_ = false; }
  // Both relocation tables in the reverse of the order their words stand in, as original
  // games store them unsorted (by default they are in ascending order).
  void UnsortedRelocations() { unsortedRelocations_ = true; }

  SplitFiles Build() const;

 private:
  struct Local_ {
    uint16_t value = 0;
    std::optional<std::string> string;
  };
  std::vector<Local_> locals_;
  std::vector<std::pair<std::string, std::string>> strings_;
  std::vector<SplitObject> objects_;
  std::vector<SplitExport> exports_;
  uint16_t word2_ = 0, word4_ = 0;
  Asm code_;
  std::vector<uint16_t> extraRelocations_;
  bool padCode_ = true;
  bool padStrings_ = true;
  bool unsortedRelocations_ = false;
  std::map<std::string, uint16_t> HeapLayout() const;
};

}  // namespace vl::testkit
