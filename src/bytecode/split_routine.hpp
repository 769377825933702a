#pragma once
// Routines of a split script ("1.001.000+", and "2.000.000+", whose frame operands are two
// bytes: the generation's layouts and line plans are taken). The instructions are those of the other
// generations; what changes is the meaning of a few operands: lofsa/lofss load an absolute
// heap offset (an object or a string), callb/calle give an export index, and a property's
// byte offset counts from the record's first word. Every other line is written exactly as
// the other generations write it (WriteInstruction).
#include <cstdint>
#include <vector>

#include "model/image.hpp"
#include "model/split_script.hpp"

namespace vl {

// Walks the code once: marks the label of every branch target and of every call target
// inside the code in the image's label map, and every offset that some instruction reaches
// (branch or call) in `reached`.
void MarkSplitLabels(TScriptContext& ctx, const TSplitScript& split, TOffsetBits& reached);

// Decodes the routine that starts at `start` and writes its lines; leaves the offset past its
// last instruction in the image's decode position. `properties` names the properties by
// index (the owner's list, or its class's for an instance); null in a procedure. The code's
// end (the relocation table) ends a routine that meets no end rule.
void DisassembleSplitRoutine(TScriptContext& ctx, const TSplitScript& split, uint16_t start,
                             const std::vector<uint16_t>* properties);

// The note of a loaded heap offset: "{NAME} // Instance @ $XXXX" (or Class), "\"text\" //
// String @ $XXXX", or "heap_XXXX" when nothing starts there.
void WriteHeapAddressNote(TTextWriter& out, const TSplitScript& split, uint16_t address);

}  // namespace vl
