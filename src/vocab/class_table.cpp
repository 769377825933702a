// VOCAB.996: which script defines each class; the class scripts give the names.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "base/format.hpp"
#include "vocab/reader_steps.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl {
namespace {

constexpr uint16_t kClassBlock = 6;

// The class blocks of one class script as the scan for a class meets them: for each class
// number the first class block of that number. Each class script is read and walked once,
// however many classes it defines; its bytes stay with the tables so that names can view them.
struct TClassScript {
  TByteView bytes;
  std::unordered_map<uint16_t, uint16_t> blockOf;  // class number -> class block position
};

// Walks a class script block by block. The walk ends at the end block, at the end of the
// file, or at a block whose size does not carry it forward (as if the file ended there), so
// malformed sizes cannot make it loop. None of these depends on the class looked for, so one
// walk answers the scan for every class.
TClassScript IndexClassScript(TByteView script, bool isEarlySci0) {
  TClassScript index{script, {}};
  uint16_t pos = isEarlySci0 ? 4 : 2;
  while (pos < script.Size()) {
    const uint16_t type = script.Word(pos);
    if (type == 0) break;
    const uint16_t size = script.Word(uint64_t{pos} + 2);
    const auto next = static_cast<uint16_t>(pos + size);
    if (type == kClassBlock) index.blockOf.emplace(script.Word(uint64_t{pos} + 12), pos);
    if (next <= pos) break;
    pos = next;
  }
  return index;
}

}  // namespace

bool ReadClassTable(const TRunContext& run, TVocabTables& tables) {
  const bool ok = RunVocabReader(run, {"996"}, [&](const TByteView& file, TVocabListing& out) {
    // The class data size is a 16-bit number: a longer file is read as far as it reaches,
    // never as the wrapped-round remainder.
    if (file.Size() - 2 > 0xFFFF)
      run.AddMessage("** Warning: File 'VOCAB.996' is longer than 65537 bytes; only its first "
                     "16383 classes are read!");
    tables.classDataSize = static_cast<uint16_t>(std::min<size_t>(file.Size() - 2, 0xFFFF));
    const uint16_t count = tables.classDataSize / 4;
    tables.classes.assign(count, TClassEntry{});
    out.Write(Format("Vocab.996 Listing\n=================\n\nTotal Classes: %d\n\n", count));
    std::map<uint16_t, std::optional<TClassScript>> scripts;  // none: could not be opened
    for (uint32_t n = 0; n < count; ++n) {
      const uint16_t script = file.Word(4 + 4 * uint64_t{n});
      out.Write(Format("$%-4X (%-5d) -> Script.%03d\n", n, static_cast<int>(n), script));
      TClassEntry& entry = tables.classes[n];
      entry.scriptNumber = script;
      auto known = scripts.find(script);
      if (known == scripts.end()) {
        auto bytes = run.ReadGameFile(ScriptFileName(script), kScriptFileLimit);
        std::optional<TClassScript> index;
        if (bytes) index = IndexClassScript(tables.Hold(std::move(bytes->bytes)), run.IsEarlySci0);
        known = scripts.emplace(script, std::move(index)).first;
      }
      if (!known->second) {
        run.AddMessage("** Warning: Unable to open file " + ScriptPath(run.GameDirectory, script) +
                       " for reading!");
        continue;
      }
      const TClassScript& classScript = *known->second;
      entry.script = classScript.bytes;
      const auto block = classScript.blockOf.find(static_cast<uint16_t>(n));
      if (block == classScript.blockOf.end()) continue;
      entry.blockPosition = block->second;
      entry.name =
          classScript.bytes.ZeroEndedView(uint64_t{classScript.bytes.Word(uint64_t{block->second} + 18)} + 2);
    }
  }, &tables);
  if (!ok) tables.classes.clear();
  return ok;
}

}  // namespace vl
