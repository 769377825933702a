#pragma once
// Texts of value operands and loaded addresses, and the record of variable references.
#include <cstdint>
#include <string>

#include "base/compiler.hpp"
#include "model/image.hpp"

namespace vl {

// The operator character of a said token byte 0xF0..0xF9; the bytes 0xFA..0xFE have no
// operator character and show as nothing.
char SaidOperator(uint8_t tokenByte);  // 0 for none

// The one walk over a said specification, shared by the said section and the lofsa/lofss
// notes: writes the readable tokens from `cursor` on, until its 0xFF byte or the end of the
// said range (`end`, at most the data end); a token whose first byte is the range's last
// byte is not shown. Leaves the cursor past the last byte read; true when it stopped at the
// specification's 0xFF byte.
bool WriteSaidTokens(TTextWriter& out, const TScriptContext& ctx, uint32_t& cursor, uint32_t end);

// What lies at an address that lofsa/lofss load: a string, local variable, said
// specification or instance; empty when none. May record a local reference.
std::string AnnotateAddress(TScriptContext& ctx, uint16_t address);
// Writes that text; false (nothing written) when the address names nothing.
bool WriteAddressNote(TTextWriter& out, TScriptContext& ctx, uint16_t address);

// The text of a value operand V of ldi, pushi, &rest or a variable access (0x40..0x7F),
// recording global and local references.
std::string ValueOperandText(TScriptContext& ctx, uint8_t opcode, uint16_t value);
void WriteValueOperand(TTextWriter& out, TScriptContext& ctx, uint8_t opcode, uint16_t value);
// The same text but for the selector name that ends a plain value's text, written at a
// writer's cursor (TTextWriter::Reserve, kValueOperandRoom bytes); returns the cursor's new
// place. NamesSelector says whether that name follows.
inline constexpr size_t kValueOperandRoom = 24;
VL_ALWAYS_INLINE inline char* PutValueOperand(char* at, TScriptContext& ctx, uint8_t opcode, uint16_t v) {
  using W = TTextWriter;
  if ((opcode & 0x40) == 0) {
    *at++ = ' ';
    at = W::PutAt(W::HexAt(W::PutAt(W::DecAt(at, v), " // $"), v), " ");
    return at;
  }
  switch (opcode & 3) {
    case 0:
      ctx.refs.AddGlobalReference(v);
      return W::PutAt(W::Hex4At(W::PutAt(at, " global_"), v), " ");
    case 1:
      // Script 0's local variables are the game's global variables.
      if (ctx.image.scriptNumber == 0) {
        ctx.refs.AddGlobalReference(v);
        return W::PutAt(W::Hex4At(W::PutAt(at, " global_"), v), " ");
      }
      ctx.refs.AddLocalReference(static_cast<uint16_t>(v * 2 + ctx.image.locals.start));
      return W::PutAt(W::Hex4At(W::PutAt(at, " local_"), v), " ");
    case 2:
      return W::PutAt(W::DecAt(W::PutAt(at, " temp"), v), " ");
    default:
      if (v == 0) return W::PutAt(at, " paramTotal ");
      return W::PutAt(W::DecAt(W::PutAt(at, " param"), v), " ");
  }
}

inline bool NamesSelector(const TScriptContext& ctx, uint8_t opcode, uint16_t value) {
  return (opcode & 0x40) == 0 && value < ctx.vocab.selectors.size();
}

// Writes ValueOperandText to the listing.
void PrintValueOperand(TScriptContext& ctx, uint8_t opcode, uint16_t value);

}  // namespace vl
