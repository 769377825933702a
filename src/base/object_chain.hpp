#pragma once
// The object records of a heap resource (the data half of a split script): after the
// local variables, records back to back, each opening with 0x1234 and giving its own
// length in words, up to a 0 word. Shared by the class table, which looks classes up in
// their heaps, and the split script's model.
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/format.hpp"

namespace vl {

inline constexpr uint16_t kObjectRecordId = 0x1234;
// Words every record has: id, size, property list, method dictionary, 0, species,
// superclass or class, -info-, name.
inline constexpr uint16_t kFixedRecordWords = 9;
inline constexpr uint16_t kClassInfoBit = 0x8000;

struct THeapObject {
  uint32_t start = 0;  // heap offset of word 0
  uint16_t words = 0;  // word 1: the record's length in words
  uint16_t Word(const TByteView& heap, uint32_t i) const { return heap.Word(uint64_t{start} + 2 * uint64_t{i}); }
  bool IsClass(const TByteView& heap) const { return (Word(heap, 7) & kClassInfoBit) != 0; }
  uint16_t PropertyList(const TByteView& heap) const { return Word(heap, 2); }
  uint16_t MethodDictionary(const TByteView& heap) const { return Word(heap, 3); }
  uint16_t Species(const TByteView& heap) const { return Word(heap, 5); }
  uint16_t SuperOrClass(const TByteView& heap) const { return Word(heap, 6); }
  uint16_t NameOffset(const TByteView& heap) const { return Word(heap, 8); }
};

struct TObjectChain {
  std::vector<THeapObject> objects;
  uint32_t end = 0;      // where the 0 word stands, or where the walk stopped
  bool ended = false;    // the 0 word was found
  std::string problem;   // why the walk stopped short; empty when it ended
};

// Walks the records from `from` up to `limit` (the heap's relocation table, at most its
// size). A record that does not open with 0x1234, is shorter than its fixed words or runs
// past the limit stops the walk: every record kept lies inside the limit, and the walk
// always advances.
inline TObjectChain WalkObjectChain(const TByteView& heap, uint32_t from, uint32_t limit) {
  TObjectChain chain;
  uint32_t at = from;
  while (true) {
    if (uint64_t{at} + 2 > limit) {
      chain.problem = Format("the object records run past the data at $%04X", at);
      break;
    }
    const uint16_t id = heap.Word(at);
    if (id == 0) {
      chain.ended = true;
      break;
    }
    if (id != kObjectRecordId) {
      chain.problem = Format("the object record at $%04X does not open with 0x1234", at);
      break;
    }
    const uint16_t words = heap.Word(uint64_t{at} + 2);
    if (words < kFixedRecordWords) {
      chain.problem = Format("the object record at $%04X is %u words long, fewer than 9", at, words);
      break;
    }
    if (uint64_t{at} + 2 * uint64_t{words} > limit) {
      chain.problem = Format("the object record at $%04X runs past the data", at);
      break;
    }
    chain.objects.push_back({at, words});
    at += 2 * uint32_t{words};
  }
  chain.end = at;
  return chain;
}

}  // namespace vl
