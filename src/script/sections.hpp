#pragma once
// Writers of the data sections and of the class and instance declarations. Each starts
// with the image's cursor at the block's body and its block end set.
#include <string_view>

#include "model/image.hpp"
#include "vocab/vocab_tables.hpp"

namespace vl {

void WriteSynonymDump(TScriptContext& ctx);
void WriteSaidSection(TScriptContext& ctx);
void WriteStringSection(TScriptContext& ctx);
void WriteLocalSection(TScriptContext& ctx);

void WriteClass(TScriptContext& ctx);
void WriteInstance(TScriptContext& ctx);
void LoadSuperclassTemplate(TScriptContext& ctx, uint16_t classNumber);
// "(method (NAME) // method_XXXX" and its line end, after `indent`; its marks when anyone takes them.
void WriteMarkedMethodHeading(TTextWriter& out, const TScriptContext& ctx, std::string_view indent,
                              uint16_t selector, uint16_t start);
inline void WriteMethodHeading(TTextWriter& out, const TScriptContext& ctx, std::string_view indent,
                               uint16_t selector, uint16_t start) {
  if (out.Marks()) [[unlikely]] {
    WriteMarkedMethodHeading(out, ctx, indent, selector, start);
    return;
  }
  out.Put(indent).Put("(method (");
  WriteSelectorName(out, ctx.vocab, selector).Put(") // method_").Hex(start, 4).Put('\n');
}

}  // namespace vl
