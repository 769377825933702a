#pragma once
// The data model of the script being disassembled, shared by the block walker (script/)
// and the bytecode decoder (bytecode/). This header sits below both.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/run_context.hpp"
#include "base/text_writer.hpp"
#include "vocab/vocab_tables.hpp"

namespace vl {

enum TBlockType : uint16_t {
  btEnd = 0, btObject, btCode, btSynonym, btSaid, btStrings, btClass, btPublic,
  btRelocation, btTextflag, btLocal, btTotalSegments
};

// One bit per 16-bit offset, most significant bit first within each byte.
class TOffsetBits {
 public:
  // Every bit set or cleared. Only the bytes changed since the last fill are written again
  // when the fill is the same: a script touches a few hundred bytes of the map.
  void SetAll() { FillAll(0xFF); }
  void ClearAll() { FillAll(0x00); }
  bool Test(uint16_t o) const { return (bits_[o >> 3] & (0x80 >> (o & 7))) != 0; }
  void Set(uint16_t o) {
    Touch(o >> 3, (o >> 3) + 1u);
    bits_[o >> 3] = static_cast<uint8_t>(bits_[o >> 3] | (0x80 >> (o & 7)));
  }
  void Clear(uint16_t o) {
    Touch(o >> 3, (o >> 3) + 1u);
    bits_[o >> 3] = static_cast<uint8_t>(bits_[o >> 3] & ~(0x80 >> (o & 7)));
  }
  // Sets or clears the bits of the offsets from `from` up to (not including) `to`, at most
  // 65536.
  void SetRange(uint32_t from, uint32_t to) { FillRange(from, to, true); }
  void ClearRange(uint32_t from, uint32_t to) { FillRange(from, to, false); }
  // The first offset from `from` up to `to` (at most 65536) whose bit is clear, or `to`.
  uint32_t NextClear(uint32_t from, uint32_t to) const {
    uint32_t o = from;
    while (o < to && (o & 7) != 0 && Test(static_cast<uint16_t>(o))) ++o;
    if (o < to && (o & 7) == 0) {
      while (o + 8 <= to && bits_[o >> 3] == 0xFF) o += 8;
    }
    while (o < to && Test(static_cast<uint16_t>(o))) ++o;
    return o;
  }
  // Calls f(offset) for every set bit, in offset order.
  template <typename F>
  void ForEachSet(F&& f) const {
    for (uint32_t i = 0; i < kBytes; ++i) {
      if (bits_[i] == 0) continue;
      for (uint32_t b = 0; b < 8; ++b)
        if (bits_[i] & (0x80 >> b)) f(static_cast<uint16_t>(i * 8 + b));
    }
  }
  // Sets every bit that is set in `other`.
  void Merge(const TOffsetBits& other) {
    for (size_t i = 0; i < bits_.size(); ++i) bits_[i] = static_cast<uint8_t>(bits_[i] | other.bits_[i]);
    Touch(0, kBytes);
  }

 private:
  static constexpr uint32_t kBytes = 8192;
  // Bytes [from, to) may no longer hold the last fill.
  void Touch(uint32_t from, uint32_t to) {
    if (from < changedFrom_) changedFrom_ = from;
    if (to > changedTo_) changedTo_ = to;
  }
  void FillAll(uint8_t value) {
    if (value != fill_) {
      bits_.fill(value);
      fill_ = value;
    } else if (changedFrom_ < changedTo_) {
      std::fill(bits_.begin() + changedFrom_, bits_.begin() + changedTo_, value);
    }
    changedFrom_ = kBytes;
    changedTo_ = 0;
  }
  void FillRange(uint32_t from, uint32_t to, bool set) {
    if (from >= to) return;
    Touch(from >> 3, std::min<uint32_t>((to + 7) >> 3, kBytes));
    const auto apply = [&](uint32_t index, uint8_t mask) {
      bits_[index] = static_cast<uint8_t>(set ? bits_[index] | mask : bits_[index] & ~mask);
    };
    uint32_t o = from;
    for (; o < to && (o & 7) != 0; ++o) apply(o >> 3, static_cast<uint8_t>(0x80 >> (o & 7)));
    for (; o + 8 <= to; o += 8) bits_[o >> 3] = set ? 0xFF : 0x00;
    for (; o < to; ++o) apply(o >> 3, static_cast<uint8_t>(0x80 >> (o & 7)));
  }

  std::array<uint8_t, kBytes> bits_{};
  uint8_t fill_ = 0x00;  // what every byte outside the changed ones holds
  uint32_t changedFrom_ = kBytes, changedTo_ = 0;
};
using TCodeMap = TOffsetBits;   // set: no unclaimed code at the offset
using TLabelMap = TOffsetBits;  // set: the offset gets a label

struct TRange {
  uint16_t start = 0;
  uint16_t end = 0;
  bool Contains(uint16_t o) const { return o >= start && o < end; }
};

struct TObjectEntry {
  uint16_t nameOffset = 0;
  uint16_t address = 0;  // offset of the object's first property word
};

struct TRoutineEntry {
  uint16_t start = 0;
  bool isMethod = false;
};
// Every code block's start, in file order. It grows as needed: no entry is ever forgotten.
using TRoutineTable = std::vector<TRoutineEntry>;

// Which variables the code refers to. Only membership matters to the listing, so each list
// is a bit set over all 16-bit values: it records every reference and cannot overflow.
struct TReferenceLists {
  TOffsetBits local;   // byte offsets of local variables in the current script
  TOffsetBits global;  // numbers of global variables, over the whole run
  void AddLocalReference(uint16_t offset) { local.Set(offset); }
  void AddGlobalReference(uint16_t number) { global.Set(number); }
};

// One class or instance declaration as read from its block.
struct TObjectRecord {
  uint16_t methodTable = 0;
  uint16_t propertyCount = 0;
  int16_t species = 0;
  int16_t superclass = -1;
  std::vector<uint16_t> propertyValues;
  std::vector<uint16_t> methodSelectors;
  std::vector<uint16_t> methodOffsets;
  std::string name;
  std::vector<uint16_t> propertySelectors;  // classes only
};

// The class that a declaration names, as read from its own script.
struct TSuperclassTemplate {
  std::optional<std::string> name;
  std::vector<uint16_t> propertyValues;
  std::vector<uint16_t> propertySelectors;
  // The class these are the template of, while they can stand for another load of it; -1
  // when nothing is held.
  int32_t heldClass = -1;
  // Empty again; the lists keep their room for the next declaration.
  void Clear() {
    name.reset();
    propertyValues.clear();
    propertySelectors.clear();
    heldClass = -1;
  }
};

struct TScriptImage {
  int scriptNumber = 0;
  std::vector<uint8_t> data;
  uint16_t dataSize = 0;
  uint16_t cursor = 0;
  uint16_t blockType = 0;
  uint16_t blockEnd = 0;
  uint16_t codeStart = 0xFFFF;
  uint16_t codeEnd = 0;
  TRange strings, publics, locals, said;
  uint16_t localCount = 0;
  std::vector<TObjectEntry> objects;  // every object block, in file order
  uint16_t decodePosition = 0;
  TCodeMap codeMap;
  TLabelMap labelMap;
  TOffsetBits listedMethods;  // set: a method starting here has been decoded
  TRoutineTable routines;
  // The open .sca listing; lines end in a single 0x0A. After Drop() (a failed declaration)
  // every later write of the script vanishes.
  TTextWriter listing;

  TByteView Bytes() const { return TByteView(data.data(), dataSize); }
  // Reads past the end of the data yield 0.
  uint8_t Byte(uint32_t offset) const { return offset < dataSize ? data[offset] : 0; }
  uint16_t Word(uint32_t offset) const {
    return static_cast<uint16_t>(Byte(offset) | (Byte(offset + 1) << 8));
  }
  // The word at the cursor; the cursor moves on by 2 (modulo 65536).
  uint16_t ReadWord() {
    const uint16_t w = Word(cursor);
    cursor = static_cast<uint16_t>(cursor + 2);
    return w;
  }
  std::string ZeroEnded(uint32_t offset) const { return Bytes().ZeroEnded(offset); }
  std::string_view ZeroEndedView(uint32_t offset) const { return Bytes().ZeroEndedView(offset); }
  void Write(std::string_view text) { listing.Put(text); }

  // Sets up everything that belongs to one script; the listing is left alone.
  void Reset();
};

// Everything one script's disassembly works on.
struct TScriptContext {
  const TRunContext& run;
  const TVocabTables& vocab;
  TReferenceLists& refs;
  TScriptImage& image;
  TSuperclassTemplate& superclass;
};

}  // namespace vl
