/*
 * Turns a script resource and a heap resource into one TSplitScript. ReadScriptHalf finds the
 * exports and the code limits, ReadHeapHalf the locals, the object chain and the strings, and
 * ReadObjects joins the two by following offsets in the heap records to dictionaries in the
 * script. Damage does not stop the read: it is noted in problems and the ranges are narrowed to
 * what the data holds. The lookups at the end then search the finished lists by heap offset.
 */
#include "model/split_script.hpp"

#include <algorithm>
#include <cstring>

#include "base/format.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl {
namespace {

constexpr uint32_t kScriptHeaderBytes = 8;
constexpr uint32_t kHeapHeaderBytes = 4;

// A relocation table at `at`: a count, then that many word offsets. Only the entries inside
// the data are kept. Returns the offset past the entries kept.
uint32_t ReadRelocations(const TByteView& data, uint32_t at, uint16_t& count, std::vector<uint16_t>& entries) {
  if (uint64_t{at} + 2 > data.Size()) return at;
  count = data.Word(at);
  // A count larger than the room is cut: in 20 bytes with the table at 10 and a count of 9, inside
  // is 4, so 4 entries are kept and 20 is returned, while count stays 9.
  const uint64_t inside = (data.Size() - at - 2) / 2;
  const auto kept = static_cast<uint32_t>(std::min<uint64_t>(count, inside));
  entries.resize(kept);
  for (uint32_t i = 0; i < kept; ++i) entries[i] = data.Word(uint64_t{at} + 2 + 2 * uint64_t{i});
  return at + 2 + 2 * kept;
}

// Only records a problem; ReadRelocations does its own clipping. A table that ends exactly at the
// resource's end is accepted.
void CheckTableEnd(std::vector<std::string>& problems, const char* resource, uint32_t at, uint16_t count,
                   size_t size) {
  const uint64_t end = uint64_t{at} + 2 + 2 * uint64_t{count};
  if (uint64_t{at} + 2 > size)
    problems.push_back(Format("the %s's relocation table at $%04X lies past its end (%llu bytes)", resource, at,
                              static_cast<unsigned long long>(size)));
  else if (end > size)
    problems.push_back(Format("the %s's relocation table at $%04X counts %u entries, more than its %llu bytes hold",
                              resource, at, count, static_cast<unsigned long long>(size)));
}

void ReadScriptHalf(TSplitScript& s) {
  const TByteView& script = s.script;
  if (script.Size() < kScriptHeaderBytes) {
    s.problems.push_back(Format("the script resource is %llu bytes long, too short for its header",
                                static_cast<unsigned long long>(script.Size())));
    s.codeStart = s.codeEnd = static_cast<uint32_t>(script.Size());
    return;
  }
  s.relocationAt = script.Word(0);
  s.word2 = script.Word(2);
  s.word4 = script.Word(4);
  s.exportCount = script.Word(6);
  const auto codeLimit = static_cast<uint32_t>(std::min<uint64_t>(s.relocationAt, script.Size()));
  CheckTableEnd(s.problems, "script", s.relocationAt, script.Word(s.relocationAt), script.Size());
  ReadRelocations(script, s.relocationAt, s.relocationCount, s.relocations);
  s.exports = SplitExportsOf(script);
  // Only exports whose slot lies before the relocation table.
  const uint32_t slotsInside = codeLimit > kScriptHeaderBytes ? (codeLimit - kScriptHeaderBytes) / 2 : 0;
  // A limit of 14 leaves (14 - 8) / 2 = 3 slots; later exports would lie in the relocation table
  // or past the data.
  if (s.exports.size() > slotsInside) {
    s.problems.push_back(Format("the script's %u exports run past its code", s.exportCount));
    s.exports.resize(slotsInside);
  }
  s.codeStart = kScriptHeaderBytes + 2 * static_cast<uint32_t>(s.exports.size());
  // A relocation offset inside the header would put the end before the start; the larger value
  // makes the code empty instead.
  s.codeEnd = std::max(codeLimit, s.codeStart);
}

void ReadHeapHalf(TSplitScript& s) {
  const TByteView& heap = s.heap;
  if (heap.Size() < kHeapHeaderBytes) {
    s.problems.push_back(Format("the heap resource is %llu bytes long, too short for its header",
                                static_cast<unsigned long long>(heap.Size())));
    s.localsEnd = s.stringsStart = s.stringsEnd = static_cast<uint32_t>(heap.Size());
    s.chain.end = s.localsEnd;
    return;
  }
  s.heapRelocationAt = heap.Word(0);
  s.localCount = heap.Word(2);
  const auto limit = static_cast<uint32_t>(std::min<uint64_t>(s.heapRelocationAt, heap.Size()));
  CheckTableEnd(s.problems, "heap", s.heapRelocationAt, heap.Word(s.heapRelocationAt), heap.Size());
  ReadRelocations(heap, s.heapRelocationAt, s.heapRelocationCount, s.heapRelocations);
  // HeapWordRelocated does a binary search on this list, so it must ascend.
  std::sort(s.heapRelocations.begin(), s.heapRelocations.end());
  const uint64_t localsEnd = kHeapHeaderBytes + 2 * uint64_t{s.localCount};
  if (localsEnd > limit) {
    s.problems.push_back(Format("the heap's %u locals run past its data", s.localCount));
    // The object chain starts where the locals end, so after an overrun neither objects nor
    // strings are read. The header size is the floor for a limit below 4.
    s.localsEnd = std::max(limit, kHeapHeaderBytes);
    s.chain.end = s.stringsStart = s.stringsEnd = s.localsEnd;
    return;
  }
  s.localsEnd = static_cast<uint32_t>(localsEnd);
  s.chain = WalkObjectChain(heap, s.localsEnd, limit);
  if (!s.chain.ended) {
    s.problems.push_back(s.chain.problem);
    s.stringsStart = s.stringsEnd = s.chain.end;
    return;
  }
  s.stringsStart = s.chain.end + 2;
  // A chain that ends at the limit puts the strings' start past it; the larger value then gives an
  // empty range.
  s.stringsEnd = std::max(limit, s.stringsStart);
  for (uint32_t at = s.stringsStart; at < s.stringsEnd;) {
    const void* zero = std::memchr(heap.Data() + at, 0, s.stringsEnd - at);
    const uint32_t end = zero ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - heap.Data()) : s.stringsEnd;
    if (!zero) s.problems.push_back(Format("the string at $%04X has no zero byte before the relocation table", at));
    // The length leaves out the zero byte, and two zeros in a row give an empty string its own
    // entry. An unterminated string runs up to stringsEnd and ends the loop.
    s.strings.push_back({at, end - at});
    at = end + 1;
  }
  // One zero byte that makes the strings end at an even offset pads them; it is no string.
  if (s.strings.size() >= 2 && s.strings.back().length == 0 && s.strings.back().start + 1 == s.stringsEnd &&
      s.stringsEnd % 2 == 0) {
    // With strings from $0020 and the bytes 'a', 'b', 0, 0, stringsEnd is $0024 and the empty
    // entry at $0023 is dropped. A lone empty string stays.
    s.strings.pop_back();
    s.heapPadding = true;
  }
}

// The dictionaries of each object, read from the script; they must lie between the exports
// and the relocation table.
void ReadObjects(TSplitScript& s) {
  const TByteView& heap = s.heap;
  const TByteView& script = s.script;
  const uint32_t low = s.codeStart;  // past the exports
  const uint32_t high = s.codeEnd;
  uint32_t dictionariesEnd = low;
  for (const THeapObject& record : s.chain.objects) {
    TSplitObject& object = s.objects.emplace_back();
    object.record = record;
    object.isClass = record.IsClass(heap);
    const uint16_t nameAt = record.NameOffset(heap);
    if (const TSplitString* name = s.StringAt(nameAt))
      object.name = std::string(s.Text(*name));
    else
      object.name = Format("object_%04X", record.start);
    if (!s.hasScript) continue;
    if (object.isClass) {
      const uint32_t at = record.PropertyList(heap);
      const uint64_t end = uint64_t{at} + 2 * uint64_t{record.words};
      if (at < low || end > high) {
        // The method dictionary is still tried after a bad property list, and a rejected range
        // does not move codeStart.
        s.problems.push_back(Format("the property list of %s at $%04X lies outside the script's dictionaries",
                                    object.name.c_str(), at));
      } else {
        object.propertyList = {at, static_cast<uint32_t>(end)};
        for (uint32_t i = 0; i < record.words; ++i) object.propertySelectors.push_back(script.Word(at + 2 * i));
        dictionariesEnd = std::max(dictionariesEnd, object.propertyList.end);
      }
    }
    const uint32_t at = record.MethodDictionary(heap);
    const uint16_t count = script.Word(at);
    // A count word, then a selector and a code offset for each method, four bytes a pair: at $0010
    // with 3 methods the end is 16 + 2 + 12 = 30, or $001E.
    const uint64_t end = uint64_t{at} + 2 + 4 * uint64_t{count};
    if (at < low || end > high) {
      s.problems.push_back(Format("the method dictionary of %s at $%04X lies outside the script's dictionaries",
                                  object.name.c_str(), at));
      continue;
    }
    object.methodDictionary = {at, static_cast<uint32_t>(end)};
    for (uint32_t i = 0; i < count; ++i) {
      object.methodSelectors.push_back(script.Word(uint64_t{at} + 2 + 4 * uint64_t{i}));
      object.methodOffsets.push_back(script.Word(uint64_t{at} + 4 + 4 * uint64_t{i}));
    }
    dictionariesEnd = std::max(dictionariesEnd, object.methodDictionary.end);
  }
  // The code begins past the furthest accepted dictionary. MarkSplitLabels steps from here by
  // instruction lengths, so a start inside a dictionary would make it decode data.
  s.codeStart = dictionariesEnd;
}

}  // namespace

// Finds only an exact start; an offset inside a record gives null. ReadObjects keeps the chain's
// order, which must ascend for this search.
const TSplitObject* TSplitScript::ObjectAt(uint32_t a) const {
  const auto found = std::lower_bound(objects.begin(), objects.end(), a,
                                      [](const TSplitObject& o, uint32_t v) { return o.record.start < v; });
  return found != objects.end() && found->record.start == a ? &*found : nullptr;
}

const TSplitString* TSplitScript::StringAt(uint32_t a) const {
  // Strings are kept in heap order, whatever order their texts have.
  const auto found = std::lower_bound(strings.begin(), strings.end(), a,
                                      [](const TSplitString& t, uint32_t v) { return t.start < v; });
  return found != strings.end() && found->start == a ? &*found : nullptr;
}

// The bound is tested before the cast: $10004 would otherwise shrink to $0004 and could match a
// different entry.
bool TSplitScript::HeapWordRelocated(uint32_t offset) const {
  return offset <= 0xFFFF && std::binary_search(heapRelocations.begin(), heapRelocations.end(),
                                                static_cast<uint16_t>(offset));
}

void ReadSplitScript(TSplitScript& split, TByteView script, bool hasScript, TByteView heap, bool hasHeap) {
  split = TSplitScript{};
  split.script = script;
  split.heap = heap;
  split.hasScript = hasScript;
  split.hasHeap = hasHeap;
  if (hasScript) ReadScriptHalf(split);
  if (hasHeap) ReadHeapHalf(split);
  // Runs last: it takes records and names from the heap half, and its bounds from the script
  // half's codeStart and codeEnd.
  ReadObjects(split);
}

}  // namespace vl
