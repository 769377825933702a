// Any text as a source file for a small game, in the block or the split layout (the text's
// length chooses, and for split whether frames are two bytes): the compiler gives messages or a
// script, never both, never a crash; a script of blocks is one whole file whose code block
// decodes instruction by instruction to its end, a split one two resources that each end with
// their relocation table; every message names a place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bytecode/decode.hpp"
#include "compile/compile.hpp"

namespace {

vl::compile::TGameNames Names() {
  vl::compile::TGameNames names;
  const char* selectors[] = {"species", "superClass", "-info-", "y", "x", "view", "loop", "cel", "name", "init", "doit"};
  for (const char* s : selectors) {
    names.selectors[s] = static_cast<uint16_t>(names.selectorNames.size());
    names.selectorNames.push_back(s);
  }
  names.nextSelector = static_cast<uint32_t>(names.selectorNames.size());
  names.kernels = {{"Load", 0}, {"Print", 1}, {"Said", 2}};
  vl::compile::TClassInfo obj;
  obj.name = "Obj";
  obj.known = true;
  vl::compile::TClassInfo prop;
  prop.name = "Prop";
  prop.number = 1;
  prop.selectors = {3, 4, 5};
  prop.values = {0, 0, 0};
  prop.known = true;
  names.classes = {obj, prop};
  names.classByName = {{"Obj", 0}, {"Prop", 1}};
  names.words = {{"look", 1}, {"tree", 2}};
  return names;
}

}  // namespace

// A split file (script or heap) ends exactly with its relocation table.
bool EndsWithItsRelocationTable(const std::vector<uint8_t>& file) {
  if (file.size() < 4) return false;
  const size_t at = 2 + (file[2] | size_t{file[3]} << 8);
  if (at + 2 > file.size()) return false;
  const size_t count = file[at] | size_t{file[at + 1]} << 8;
  return at + 2 + 2 * count == file.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const vl::compile::TGameNames kNames = Names();
  vl::compile::TGameNames names = kNames;
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  // The layout by the text's length: blocks, split, split with two-byte frames (SCI2).
  vl::compile::TCompileOptions options;
  if (size % 3 != 0) {
    options.layout = vl::compile::TScriptLayout::Split;
    options.wideFrames = size % 3 == 2;
    names.split = true;
  }
  const auto result = vl::compile::CompileSource("fuzz.sc", text, names, {}, options);
  if (!result.errors.empty()) {
    if (!result.files.empty()) std::abort();
    for (const std::string& line : result.errors)
      if (line.rfind("fuzz.sc:", 0) != 0 && line.rfind("?:", 0) != 0) std::abort();
    return 0;
  }
  if (options.layout == vl::compile::TScriptLayout::Split) {
    if (result.files.size() != 2) std::abort();
    for (const auto& file : result.files)
      if (file.bytes.size() > 65537 || !EndsWithItsRelocationTable(file.bytes)) std::abort();
    return 0;
  }
  if (result.files.size() != 1) std::abort();
  const std::vector<uint8_t>& file = result.files[0].bytes;
  if (file.size() < 4 || file.size() > 65537 || file[0] != 0x82) std::abort();
  // Walk the blocks; decode the code block.
  size_t p = 2;
  while (p + 2 <= file.size()) {
    const unsigned type = file[p] | file[p + 1] << 8;
    if (type == 0) break;
    if (p + 4 > file.size()) std::abort();
    const unsigned blockSize = file[p + 2] | file[p + 3] << 8;
    if (blockSize < 4 || p + blockSize > file.size()) std::abort();
    if (type == 2) {
      const vl::TByteView data(file.data() + 2, file.size() - 2);
      uint32_t at = static_cast<uint32_t>(p - 2 + 4);
      const uint32_t end = static_cast<uint32_t>(p - 2 + blockSize);
      while (at < end) {
        const vl::TInstruction ins = vl::DecodeInstruction(data, static_cast<uint16_t>(at));
        if (ins.truncated || at + ins.length > end) std::abort();
        at += ins.length;
        // The block's padding byte decodes as a one-byte instruction.
      }
    }
    p += blockSize;
  }
  return 0;
}
