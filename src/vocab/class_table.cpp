// VOCAB.996: which script defines each class; the class scripts give the names.
#include <algorithm>

#include "base/format.hpp"
#include "vocab/reader_steps.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl {
namespace {

constexpr uint16_t kClassBlock = 6;

// Looks for the class block of class n in a class script, block by block. The scan ends
// at the end block, at the end of the file, or at a block whose size does not carry the
// scan forward (as if the file ended there), so malformed sizes cannot make it loop.
void ScanClassScript(const TByteView& script, bool earlyScripts, uint16_t n, TClassEntry& entry) {
  uint16_t pos = earlyScripts ? 4 : 2;
  while (pos < script.Size()) {
    const uint16_t type = script.Word(pos);
    if (type == 0) return;
    const uint16_t size = script.Word(uint64_t{pos} + 2);
    const auto next = static_cast<uint16_t>(pos + size);
    if (type == kClassBlock && script.Word(uint64_t{pos} + 12) == n) {
      entry.blockPosition = pos;
      entry.name = script.ZeroEnded(uint64_t{script.Word(uint64_t{pos} + 18)} + 2);
      // The template: the property count at the block body's fourth word, then that many
      // values and that many selectors. Only words inside the file are kept.
      const uint64_t p = uint64_t{pos} + 8;
      const uint16_t v = script.Word(p + 2);
      entry.propertyCount = v;
      for (uint64_t i = 0; i < v && p + 12 + 2 * i < script.Size(); ++i)
        entry.propertyValues.push_back(script.Word(p + 12 + 2 * i));
      for (uint64_t i = 0; i < v && p + 12 + 2 * uint64_t{v} + 2 * i < script.Size(); ++i)
        entry.propertySelectors.push_back(script.Word(p + 12 + 2 * uint64_t{v} + 2 * i));
      return;
    }
    if (next <= pos) return;
    pos = next;
  }
}

}  // namespace

bool ReadClassTable(const TRunContext& run, TVocabTables& tables) {
  const bool ok = RunVocabReader(run, {"996"}, [&](const TByteView& file, TVocabListing& out) {
    tables.classDataSize = static_cast<uint16_t>(file.Size() - 2);
    const uint16_t count = tables.classDataSize / 4;
    tables.classes.assign(count, TClassEntry{});
    for (uint32_t n = 0; n < count; ++n) tables.classes[n].scriptNumber = file.Word(4 + 4 * uint64_t{n});

    // Each class script is read once, and every class it holds is looked for in it: the
    // class numbers are taken in the order of their scripts' first mention.
    std::vector<uint32_t> order(count);
    for (uint32_t n = 0; n < count; ++n) order[n] = n;
    std::vector<uint32_t> firstMention(0x10000, UINT32_MAX);
    for (uint32_t n = 0; n < count; ++n) {
      uint32_t& first = firstMention[tables.classes[n].scriptNumber];
      if (first == UINT32_MAX) first = n;
    }
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return firstMention[tables.classes[a].scriptNumber] < firstMention[tables.classes[b].scriptNumber];
    });
    for (size_t i = 0; i < order.size();) {
      const uint16_t script = tables.classes[order[i]].scriptNumber;
      size_t end = i;
      while (end < order.size() && tables.classes[order[end]].scriptNumber == script) ++end;
      if (const auto bytes = run.ReadGameFile(ScriptFileName(script))) {
        const TByteView view(bytes->bytes);
        for (size_t k = i; k < end; ++k) {
          TClassEntry& entry = tables.classes[order[k]];
          entry.scriptRead = true;
          ScanClassScript(view, run.Generation.EarlyScripts, static_cast<uint16_t>(order[k]), entry);
        }
      }
      i = end;
    }

    out.Put(Format("Vocab.996 Listing\n=================\n\nTotal Classes: %d\n\n", count));
    for (uint32_t n = 0; n < count; ++n) {
      const TClassEntry& entry = tables.classes[n];
      out.Put(Format("$%-4X (%-5d) -> Script.%03d\n", n, static_cast<int>(n), entry.scriptNumber));
      if (!entry.scriptRead)
        run.AddMessage("** Warning: Unable to open file " + ScriptPath(run.GameDirectory, entry.scriptNumber) +
                       " for reading!");
    }
  });
  if (!ok) tables.classes.clear();
  return ok;
}

}  // namespace vl
