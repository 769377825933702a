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

// Writes what lies at an address that lofsa/lofss load: a string, local variable, said
// specification or instance; false (nothing written) when it names none. May record a
// local reference.
bool WriteAddressNote(TTextWriter& out, TScriptContext& ctx, uint16_t address);

// The text of a value operand V of ldi, pushi, &rest or a variable access (0x40..0x7F),
// recording global and local references, but for the selector name that ends a plain
// value's text; written at a cursor with kValueOperandRoom bytes of room. NamesSelector
// says whether that name follows. Returns the cursor's new place.
VL_ALWAYS_INLINE inline TCursor PutValueOperand(TCursor at, TScriptContext& ctx, uint8_t opcode, uint16_t v) {
  if ((opcode & 0x40) == 0) return at.Char(' ').SmallDec(v).Text(" // $").Hex(v).Char(' ');
  switch (opcode & 3) {
    case 0:
      ctx.refs.AddGlobalReference(v);
      return at.Text(" global_").Hex4(v).Char(' ');
    case 1:
      // Script 0's local variables are the game's global variables.
      if (ctx.image.scriptNumber == 0) {
        ctx.refs.AddGlobalReference(v);
        return at.Text(" global_").Hex4(v).Char(' ');
      }
      ctx.refs.AddLocalReference(static_cast<uint16_t>(v * 2 + ctx.image.locals.start));
      return at.Text(" local_").Hex4(v).Char(' ');
    case 2:
      return at.Text(" temp").SmallDec(v).Char(' ');
    default:
      if (v == 0) return at.Text(" paramTotal ");
      return at.Text(" param").SmallDec(v).Char(' ');
  }
}

inline bool NamesSelector(const TScriptContext& ctx, uint8_t opcode, uint16_t value) {
  return (opcode & 0x40) == 0 && value < ctx.vocab.selectors.size();
}

}  // namespace vl
