// VOCAB.996: which script defines each class; the class scripts give the names.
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
    out.Write(Format("Vocab.996 Listing\n=================\n\nTotal Classes: %d\n\n", count));
    for (uint32_t n = 0; n < count; ++n) {
      const uint16_t script = file.Word(4 + 4 * uint64_t{n});
      out.Write(Format("$%-4X (%-5d) -> Script.%03d\n", n, static_cast<int>(n), script));
      TClassEntry& entry = tables.classes[n];
      entry.scriptNumber = script;
      const std::string path = ScriptPath(run.GameDirectory, script);
      const auto bytes = run.ReadGameFile(ScriptFileName(script));
      if (!bytes) {
        run.AddMessage("** Warning: Unable to open file " + path + " for reading!");
        continue;
      }
      ScanClassScript(TByteView(bytes->bytes), run.Generation.EarlyScripts, static_cast<uint16_t>(n), entry);
    }
  });
  if (!ok) tables.classes.clear();
  return ok;
}

}  // namespace vl
