#pragma once
// Decoding one method or procedure into instruction lines.
#include <cstdint>
#include <string>

#include "bytecode/decode.hpp"
#include "model/image.hpp"

namespace vl {

// The name of a lea variable type; only the bits 0x16 count.
const char* VariableTypeName(uint8_t type);

// Writes the name of the property at byte offset E from an object's first property.
TTextWriter& WritePropertyName(TTextWriter& out, const TScriptContext& ctx, int32_t e,
                               const TObjectRecord* owner, bool isInstance);

// The text of one instruction line: "\t\t", mnemonic and operand texts, "\n" (the label
// line is not included). Records variable references as a side effect.
void WriteInstruction(TTextWriter& out, TScriptContext& ctx, const TInstruction& ins,
                      const TObjectRecord* owner, bool isInstance);
// The same line as a text (tests).
std::string InstructionText(TScriptContext& ctx, const TInstruction& ins,
                            const TObjectRecord* owner, bool isInstance);

// Decodes one routine and writes its lines. With an owner the routine starts at the
// owner's method offset number methodIndex, else at the image's cursor. Leaves the offset
// past the routine's last instruction in the decode position. The end of the script data
// ends a routine that meets no end rule; an instruction cut off by it shows its missing
// bytes as 0 and is the routine's last.
void DisassembleRoutine(TScriptContext& ctx, uint16_t methodIndex, const TObjectRecord* owner,
                        bool isInstance);

}  // namespace vl
