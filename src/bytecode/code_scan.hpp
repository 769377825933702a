#pragma once
// The first pass's look at every code block: label targets and routine starts.
#include <cstdint>

#include "model/image.hpp"

namespace vl {

// Walks a code block as one run of instructions and marks the targets of branches, address
// loads and calls (calls only into code met so far) in the label map.
void MarkLabelTargets(TScriptContext& ctx, uint16_t blockStart, uint16_t blockEnd);

namespace code_scan_detail {
// The same as one plain walk from the start, however long the block (what the split walk
// must equal).
void MarkLabelTargetsInOneWalk(TScriptContext& ctx, uint16_t blockStart, uint16_t blockEnd);
}  // namespace code_scan_detail

// Appends the block's start to the routine table.
void RegisterCodeBlock(TScriptContext& ctx, uint16_t blockStart);

}  // namespace vl
