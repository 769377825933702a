#pragma once
// Writers of the data sections and of the class and instance declarations. Each starts
// with the image's cursor at the block's body and its block end set.
#include "model/image.hpp"

namespace vl {

void WriteSynonymDump(TScriptContext& ctx);
void WriteSaidSection(TScriptContext& ctx);
void WriteStringSection(TScriptContext& ctx);
void WriteLocalSection(TScriptContext& ctx);

void WriteClass(TScriptContext& ctx);
void WriteInstance(TScriptContext& ctx);
void LoadSuperclassTemplate(TScriptContext& ctx, uint16_t classNumber);

}  // namespace vl
