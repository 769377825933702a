#pragma once
// The vocabulary readers. Each reads one resource from the game directory, fills its
// table, writes its text listing into the output directory and reports through the context.
#include "base/run_context.hpp"
#include "vocab/vocab_tables.hpp"

namespace vl {

bool ReadWordList(const TRunContext& run, TVocabTables& tables);       // VOCAB.000
// The word list of later parser games. A file that is not one whole word list is reported in a
// warning and leaves the list empty; the reader then still succeeds.
bool ReadWordList900(const TRunContext& run, TVocabTables& tables);    // VOCAB.900
bool ReadClassTable(const TRunContext& run, TVocabTables& tables);     // VOCAB.996
bool ReadSelectorNames(const TRunContext& run, TVocabTables& tables);  // VOCAB.997
bool ReadKernelNames(const TRunContext& run, TVocabTables& tables);    // VOCAB.999
// Split scripts: every script's export table (only looked at: whatever a script's reading
// has to report, the script's own turn reports). Never fails.
void ReadSplitExports(const TRunContext& run, TVocabTables& tables);
// The export table of one script resource's data (after its 2-byte header): an export is an
// object when its slot is listed in the script's relocation table.
std::vector<TSplitExport> SplitExportsOf(const TByteView& script);
}  // namespace vl
