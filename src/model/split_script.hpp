#pragma once
// A script of the split generation ("1.001.000+") as one model: its script resource (header,
// exports, property lists and method dictionaries, code, relocation table) and its heap
// resource (locals, object records, strings, relocation table). Offsets of the script name
// code; offsets of the heap name data. Read defensively: every range kept lies inside its
// resource, and what does not fit is told in `problems`, never read past.
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/object_chain.hpp"
#include "model/image.hpp"

namespace vl {

// A dictionary (property list or method dictionary) of one object, in the script.
struct TSplitDictionary {
  uint32_t start = 0, end = 0;  // script offsets; end exclusive
};

struct TSplitObject {
  THeapObject record;
  bool isClass = false;
  std::string name;  // its name string, or "object_XXXX" (its heap offset) when it has none
  // Property selectors: a class's own list from the script; empty for an instance, which
  // takes its class's list.
  std::vector<uint16_t> propertySelectors;
  TSplitDictionary propertyList;  // classes only; empty when unreadable
  std::vector<uint16_t> methodSelectors;
  std::vector<uint16_t> methodOffsets;
  TSplitDictionary methodDictionary;  // empty when unreadable
};

struct TSplitString {
  uint32_t start = 0;
  uint32_t length = 0;  // without its zero byte
};

struct TSplitScript {
  TByteView script, heap;  // each resource's data after its 2-byte header (empty: absent)
  bool hasScript = false, hasHeap = false;

  // ---- script resource ----
  uint16_t relocationAt = 0;  // word 0
  uint16_t word2 = 0, word4 = 0;
  uint16_t exportCount = 0;   // as stored
  std::vector<TSplitExport> exports;  // those whose slot lies inside the script
  std::vector<uint16_t> relocations;  // entries inside the script
  uint16_t relocationCount = 0;       // as stored
  uint32_t codeStart = 0, codeEnd = 0;  // the bytecode: after the dictionaries, up to R

  // ---- heap resource ----
  uint16_t heapRelocationAt = 0;
  uint16_t localCount = 0;      // as stored
  uint32_t localsEnd = 4;       // heap offset past the locals kept
  std::vector<uint16_t> heapRelocations;
  uint16_t heapRelocationCount = 0;
  TObjectChain chain;
  std::vector<TSplitObject> objects;  // in chain order
  uint32_t stringsStart = 0, stringsEnd = 0;
  std::vector<TSplitString> strings;  // in heap order
  bool heapPadding = false;           // one 0x00 at stringsEnd - 1 pads the strings

  std::vector<std::string> problems;

  // The object whose record starts at heap offset `a`, or null.
  const TSplitObject* ObjectAt(uint32_t a) const;
  // The string that starts at heap offset `a`, or null.
  const TSplitString* StringAt(uint32_t a) const;
  // Whether the heap word at `offset` holds a heap offset (the heap's relocation table).
  bool HeapWordRelocated(uint32_t offset) const;
  std::string_view Text(const TSplitString& s) const {
    return std::string_view(reinterpret_cast<const char*>(heap.Data()) + s.start, s.length);
  }
};

// Reads both halves (either may be empty) into `split`.
void ReadSplitScript(TSplitScript& split, TByteView script, bool hasScript, TByteView heap, bool hasHeap);

}  // namespace vl
