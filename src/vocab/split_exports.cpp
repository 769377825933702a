// The export tables of split scripts, read before the script pass so that a call through an
// export index can name the procedure it reaches.
#include <algorithm>

#include "vocab/vocab_readers.hpp"

namespace vl {

std::vector<TSplitExport> SplitExportsOf(const TByteView& script) {
  // Header: relocation table offset, two words, the export count, then the exports.
  const uint16_t relocationAt = script.Word(0);
  const uint64_t available = script.Size() > 8 ? (script.Size() - 8) / 2 : 0;
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(script.Word(6), available));
  std::vector<TSplitExport> exports(count);
  for (uint32_t i = 0; i < count; ++i) exports[i].value = script.Word(8 + 2 * uint64_t{i});
  // The relocation table: a count, then offsets of words that hold heap offsets. Only the
  // entries inside the data are read.
  const uint64_t entriesAt = uint64_t{relocationAt} + 2;
  const uint64_t inside = entriesAt < script.Size() ? (script.Size() - entriesAt) / 2 : 0;
  const uint64_t entries = std::min<uint64_t>(script.Word(relocationAt), inside);
  for (uint64_t e = 0; e < entries; ++e) {
    const uint16_t slot = script.Word(entriesAt + 2 * e);
    if (slot >= 8 && slot % 2 == 0 && (slot - 8u) / 2 < count) exports[(slot - 8u) / 2].isObject = true;
  }
  return exports;
}

void ReadSplitExports(const TRunContext& run, TVocabTables& tables) {
  tables.splitExports.clear();
  if (!run.Source) return;
  for (const unsigned n : run.Source->ScriptNumbers()) {
    if (tables.splitExports.size() <= n) tables.splitExports.resize(size_t{n} + 1);
    const TPeek script = PeekSplitHalf(*run.Source, n, false);
    if (!script.file || script.file->bytes.size() < 2) continue;
    const TByteView data(script.file->bytes.data() + 2, script.file->bytes.size() - 2);
    tables.splitExports[n] = SplitExportsOf(data);
  }
}

}  // namespace vl
