// VOCAB.996: which script defines each class; the class scripts give the names.
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "base/format.hpp"
#include "base/object_chain.hpp"
#include "vocab/reader_steps.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl {
namespace {

constexpr uint16_t kClassBlock = 6;

// Where a class block's template lies in its class script: the property count is at the
// block body's fourth word, then that many values and that many selectors. Only words
// that start inside the file count.
struct TTemplateSpan {
  uint64_t valuesAt = 0, selectorsAt = 0;
  uint32_t valueCount = 0, selectorCount = 0;
};

uint32_t WordsInside(uint64_t at, uint16_t count, size_t size) {
  if (at >= size) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(count, (size - at + 1) / 2));
}

// Looks for the class block of class n in a class script, block by block. The scan ends
// at the end block, at the end of the file, or at a block whose size does not carry the
// scan forward (as if the file ended there), so malformed sizes cannot make it loop.
std::optional<TTemplateSpan> ScanClassScript(const TByteView& script, bool earlyScripts, uint16_t n,
                                             TClassEntry& entry, TVocabTables& tables) {
  uint16_t pos = earlyScripts ? 4 : 2;
  while (pos < script.Size()) {
    const uint16_t type = script.Word(pos);
    if (type == 0) return std::nullopt;
    const uint16_t size = script.Word(uint64_t{pos} + 2);
    const auto next = static_cast<uint16_t>(pos + size);
    if (type == kClassBlock && script.Word(uint64_t{pos} + 12) == n) {
      entry.blockPosition = pos;
      // The name is held by the tables for the run; the script itself is not kept.
      const std::string_view name = script.ZeroEndedView(uint64_t{script.Word(uint64_t{pos} + 18)} + 2);
      const TByteView held = tables.Hold(std::vector<uint8_t>(name.begin(), name.end()));
      entry.name = std::string_view(reinterpret_cast<const char*>(held.Data()), held.Size());
      const uint64_t p = uint64_t{pos} + 8;
      const uint16_t v = script.Word(p + 2);
      TTemplateSpan span;
      span.valuesAt = p + 12;
      span.selectorsAt = p + 12 + 2 * uint64_t{v};
      span.valueCount = WordsInside(span.valuesAt, v, script.Size());
      span.selectorCount = WordsInside(span.selectorsAt, v, script.Size());
      return span;
    }
    if (next <= pos) return std::nullopt;
    pos = next;
  }
  return std::nullopt;
}

// Holds the one span of the class script that covers every template found in it, and
// points the templates into it.
void HoldTemplates(const TByteView& script, const std::vector<std::pair<TClassEntry*, TTemplateSpan>>& found,
                   TVocabTables& tables) {
  uint64_t low = UINT64_MAX, high = 0;
  auto cover = [&](uint64_t at, uint32_t count) {
    if (count == 0) return;
    low = std::min(low, at);
    high = std::max<uint64_t>(high, std::min<uint64_t>(at + 2 * uint64_t{count}, script.Size()));
  };
  for (const auto& [entry, span] : found) {
    cover(span.valuesAt, span.valueCount);
    cover(span.selectorsAt, span.selectorCount);
  }
  TByteView held;
  if (low < high)
    held = tables.Hold(std::vector<uint8_t>(script.Data() + low, script.Data() + high));
  for (const auto& [entry, span] : found) {
    entry->templateIndex = static_cast<uint32_t>(tables.templates.size());
    TClassTemplate& tmpl = tables.templates.emplace_back();
    tmpl.words = held;
    tmpl.valueCount = span.valueCount;
    tmpl.selectorCount = span.selectorCount;
    tmpl.valuesAt = span.valueCount ? static_cast<uint32_t>(span.valuesAt - low) : 0;
    tmpl.selectorsAt = span.selectorCount ? static_cast<uint32_t>(span.selectorsAt - low) : 0;
  }
}

// Split scripts: the classes of one class script are object records of its heap. A class's
// name is a heap string; its template is the record's words (the property values) and the
// property list in the script that the record's word 2 points at (the selectors). Both are
// held together, values first.
void ScanSplitClassScript(const TByteView& script, const TByteView& heap,
                          const std::vector<std::pair<uint16_t, TClassEntry*>>& wanted, TVocabTables& tables) {
  const uint16_t relocationAt = heap.Word(0);
  const uint32_t limit = static_cast<uint32_t>(std::min<uint64_t>(relocationAt, heap.Size()));
  const TObjectChain chain = WalkObjectChain(heap, 4 + 2 * uint32_t{heap.Word(2)}, limit);
  for (const auto& [classNumber, entry] : wanted) {
    for (const THeapObject& object : chain.objects) {
      if (!object.IsClass(heap) || object.Species(heap) != classNumber) continue;
      entry->blockPosition = static_cast<uint16_t>(object.start);
      const std::string_view name = heap.ZeroEndedView(object.NameOffset(heap));
      const TByteView heldName = tables.Hold(std::vector<uint8_t>(name.begin(), name.end()));
      entry->name = std::string_view(reinterpret_cast<const char*>(heldName.Data()), heldName.Size());
      const uint16_t listAt = object.PropertyList(heap);
      const uint32_t selectors = WordsInside(listAt, object.words, script.Size());
      std::vector<uint8_t> words;
      words.reserve(2 * (size_t{object.words} + selectors));
      for (uint32_t i = 0; i < object.words; ++i) {
        const uint16_t w = object.Word(heap, i);
        words.push_back(static_cast<uint8_t>(w));
        words.push_back(static_cast<uint8_t>(w >> 8));
      }
      for (uint32_t i = 0; i < selectors; ++i) {
        const uint16_t w = script.Word(uint64_t{listAt} + 2 * i);
        words.push_back(static_cast<uint8_t>(w));
        words.push_back(static_cast<uint8_t>(w >> 8));
      }
      entry->templateIndex = static_cast<uint32_t>(tables.templates.size());
      TClassTemplate& tmpl = tables.templates.emplace_back();
      tmpl.words = tables.Hold(std::move(words));
      tmpl.valueCount = object.words;
      tmpl.valuesAt = 0;
      tmpl.selectorCount = selectors;
      tmpl.selectorsAt = 2 * uint32_t{object.words};
      break;
    }
  }
}

}  // namespace

bool ReadClassTable(const TRunContext& run, TVocabTables& tables) {
  // The class data size is a 16-bit number: a longer file is read as far as it reaches,
  // never as the wrapped-round remainder.
  const bool ok = RunVocabReader(run, {.number = "996", .firstPart = "16383 classes"}, [&](const TByteView& file, TVocabListing& out) {
    tables.classDataSize = static_cast<uint16_t>(std::min<size_t>(file.Size() - 2, 0xFFFF));
    const uint16_t count = tables.classDataSize / 4;
    tables.classes.assign(count, TClassEntry{});
    for (uint32_t n = 0; n < count; ++n) tables.classes[n].scriptNumber = file.Word(4 + 4 * uint64_t{n});

    // Each class script is read once, and every class it holds is looked for in it: the
    // class numbers are taken script by script.
    std::vector<uint32_t> order(count);
    for (uint32_t n = 0; n < count; ++n) order[n] = n;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      const uint16_t sa = tables.classes[a].scriptNumber, sb = tables.classes[b].scriptNumber;
      return sa != sb ? sa < sb : a < b;
    });
    for (size_t i = 0; i < order.size();) {
      const uint16_t script = tables.classes[order[i]].scriptNumber;
      size_t end = i;
      while (end < order.size() && tables.classes[order[end]].scriptNumber == script) ++end;
      // A class script that the source finds damaged has said so, once: its classes add no
      // line of their own about a file that cannot be opened.
      bool damaged = false;
      TRunContext reading = run;
      reading.OnMessage = [&](const std::string& line) {
        damaged = true;
        run.AddMessage(line);
      };
      if (run.Generation.SplitScripts) {
        // A class script of the split generation is read as its script and its heap.
        const auto scriptHalf = ReadSplitHalf(reading, script, false);
        const auto heapHalf = ReadSplitHalf(reading, script, true);
        if (scriptHalf || heapHalf) {
          const auto data = [](const std::optional<TInputFile>& half) {
            return half && half->bytes.size() >= 2 ? TByteView(half->bytes.data() + 2, half->bytes.size() - 2)
                                                   : TByteView();
          };
          std::vector<std::pair<uint16_t, TClassEntry*>> wanted;
          for (size_t k = i; k < end; ++k) {
            TClassEntry& entry = tables.classes[order[k]];
            entry.scriptRead = true;
            wanted.emplace_back(static_cast<uint16_t>(order[k]), &entry);
          }
          ScanSplitClassScript(data(scriptHalf), data(heapHalf), wanted, tables);
        }
      } else if (auto bytes = reading.ReadGameFile(ScriptFileName(script), kScriptFileLimit)) {
        const TByteView view(bytes->bytes);
        std::vector<std::pair<TClassEntry*, TTemplateSpan>> found;
        for (size_t k = i; k < end; ++k) {
          TClassEntry& entry = tables.classes[order[k]];
          entry.scriptRead = true;
          if (const auto span = ScanClassScript(view, run.Generation.EarlyScripts,
                                                static_cast<uint16_t>(order[k]), entry, tables))
            found.emplace_back(&entry, *span);
        }
        HoldTemplates(view, found, tables);
      }
      if (damaged)
        for (size_t k = i; k < end; ++k) tables.classes[order[k]].scriptDamaged = true;
      i = end;
    }

    out.Printf("Vocab.996 Listing\n=================\n\nTotal Classes: %d\n\n", count);
    for (uint32_t n = 0; n < count; ++n) {
      const TClassEntry& entry = tables.classes[n];
      out.Put('$').HexLeft(n, 4).Put(" (").DecLeft(n, 5).Put(") -> Script.").Dec(entry.scriptNumber, 3).Put('\n');
      if (!entry.scriptRead && !entry.scriptDamaged)
        run.AddMessage("** Warning: Unable to open file " + ScriptPath(run.GameDirectory, entry.scriptNumber) +
                       " for reading!");
    }
  }, &tables);
  if (!ok) tables.classes.clear();
  return ok;
}

}  // namespace vl
