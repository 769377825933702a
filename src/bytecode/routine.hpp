#pragma once
// The walk over one method or procedure: where it starts and ends, its labels, and each
// instruction's line (the lines' text is in instruction_text.hpp).
#include <cstdint>

#include "model/image.hpp"

namespace vl {

// Decodes one routine and writes its lines. With an owner the routine starts at the
// owner's method offset number methodIndex, else at the image's cursor. Leaves the offset
// past the routine's last instruction in the decode position. The end of the script data
// ends a routine that meets no end rule; an instruction cut off by it shows its missing
// bytes as 0 and is the routine's last.
void DisassembleRoutine(TScriptContext& ctx, uint16_t methodIndex, const TObjectRecord* owner,
                        bool isInstance);

}  // namespace vl
