#pragma once
// The script that the decompiler reads, the same for both layouts: SCI0/SCI1 scripts made
// of blocks (ReadBlockModel, from the script's bytes) and split SCI1.1 scripts (ReadSplitModel,
// from the model's TSplitScript). Gives the code, the routines' starts (procedures and the
// methods of every object), the objects with their properties, the exports, the locals and
// what an address loaded by lofsa/lofss names. Read defensively: nothing kept lies outside
// the data.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "model/split_script.hpp"
#include "vocab/vocab_tables.hpp"

namespace vl::decompile {

struct TModelMethod {
  uint16_t selector = 0;
  uint16_t start = 0;
};

struct TModelObject {
  std::string name;
  // The symbol the source gives an instance whose name is no symbol, when the strings hold
  // it (the name with '_' for each character a symbol cannot have): written with a name
  // property, as the compiler that stored both strings read it. Empty otherwise.
  std::string symbol;
  bool isClass = false;
  uint16_t species = 0;
  uint16_t superclass = 0xFFFF;  // a class's superclass, an instance's class
  uint16_t address = 0;          // what lofsa loads for it
  // Properties in record order, from the first property a method can name at offset 0:
  // selector (0xFFFF when not known) and initial value.
  std::vector<uint16_t> propertySelectors;
  std::vector<uint16_t> propertyValues;
  uint16_t propertiesAt = 0;  // data offset of the first property's word (block scripts)
  // The number of leading properties that are the record's fixed words, not declared.
  uint16_t fixedProperties = 0;
  std::vector<TModelMethod> methods;
};

enum class TAddressKind : uint8_t { None, String, Said, Object, Local };

struct TAddressName {
  TAddressKind kind = TAddressKind::None;
  uint32_t at = 0;     // offset of the text, said spec or object, or the local's number
  uint32_t index = 0;  // object index
};

struct TScriptModel {
  unsigned number = 0;
  bool split = false;
  bool halvesSelectors = false;
  bool wideFrames = false;  // the 32-bit generation's two-byte frame operands
  TByteView code;     // the bytes code offsets index (the script data, or the script resource)
  TByteView data;     // the bytes strings and said specs lie in (the script data, or the heap)
  // Code ranges [start, end): the code blocks, or the split script's bytecode.
  std::vector<std::pair<uint16_t, uint16_t>> codeRanges;
  std::vector<TModelObject> objects;
  // (address, index) of every object, ascending, when a reader made it (NameAddress looks
  // objects up in it when it covers them all).
  std::vector<std::pair<uint16_t, uint32_t>> objectsByAddress;
  // Objects of an earlier read of this model, kept with their room for the next block read.
  std::vector<TModelObject> spareObjects;
  // Export slots: a code offset, or an object's index (isObject).
  struct TExport { uint16_t value = 0; bool isObject = false; };
  std::vector<TExport> exports;
  std::vector<uint16_t> localValues;
  uint16_t localsAt = 0;  // data offset of the first local's word (block scripts)
  // Data offsets of the words the relocation table lists, ascending (block scripts).
  std::vector<uint16_t> relocations;
  bool Relocated(uint32_t offset) const { return std::binary_search(relocations.begin(), relocations.end(), offset); }
  // Ranges of strings and said specs (block scripts); split scripts name strings by start.
  std::vector<std::pair<uint16_t, uint16_t>> stringRanges, saidRanges;
  std::vector<uint16_t> splitStringStarts;  // heap offsets of split strings, ascending
  std::vector<std::string> problems;

  bool InCode(uint32_t offset) const {
    for (const auto& [s, e] : codeRanges)
      if (offset >= s && offset < e) return true;
    return false;
  }
  // The code range that holds `offset`: its end, or 0 when none does.
  uint16_t CodeEndAt(uint32_t offset) const {
    for (const auto& [s, e] : codeRanges)
      if (offset >= s && offset < e) return e;
    return 0;
  }
  TAddressName NameAddress(uint32_t address) const;
  // The zero-ended text at `at` of the data, at most its range's end.
  std::string_view TextAt(uint32_t at) const { return data.ZeroEndedView(at); }
};

// A block script's data (the file after its 2-byte header).
void ReadBlockModel(TScriptModel& model, unsigned number, TByteView data, bool earlyScripts,
                    const TVocabTables& vocab);
// A split script (script and heap read by ReadSplitScript).
void ReadSplitModel(TScriptModel& model, unsigned number, const TSplitScript& split, const TVocabTables& vocab);

}  // namespace vl::decompile
