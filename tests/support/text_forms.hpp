#pragma once
// The texts that the listing writers write, as strings, for tests to compare.
#include <string>

#include "bytecode/annotate.hpp"
#include "bytecode/instruction_text.hpp"

namespace vl::test {

// What WriteAddressNote writes for an address; empty when it names nothing.
inline std::string AnnotateAddress(TScriptContext& ctx, uint16_t address) {
  return WrittenText([&](TTextWriter& out) { WriteAddressNote(out, ctx, address); });
}

// One instruction's line, as WriteInstruction writes it.
inline std::string InstructionText(TScriptContext& ctx, const TInstruction& ins, const TObjectRecord* owner,
                                   bool isInstance) {
  return WrittenText([&](TTextWriter& out) { WriteInstruction(out, ctx, ins, owner, isInstance); });
}

}  // namespace vl::test
