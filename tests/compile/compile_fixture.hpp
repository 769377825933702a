#pragma once
// A small game's names for the compiler's tests, and helpers that compile source text and
// take the code block out of the script file it gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/compile.hpp"
#include "testkit/builder.hpp"

namespace vl::test {

inline compile::TGameNames SmallGame() {
  compile::TGameNames names;
  const char* selectors[] = {"species", "superClass", "-info-", "y", "x", "view", "loop", "cel", "name",
                             "init", "doit", "posn", "client", "state", "cycles", "cue", "dispose",
                             "setScript", "changeState", "handleEvent", "owner"};
  for (const char* s : selectors) {
    names.selectors[s] = static_cast<uint16_t>(names.selectorNames.size());
    names.selectorNames.push_back(s);
  }
  names.nextSelector = static_cast<uint32_t>(names.selectorNames.size());
  const char* kernels[] = {"Load", "Random", "Print", "Said", "StrCpy", "IsObject"};
  for (uint16_t i = 0; i < 6; ++i) names.kernels[kernels[i]] = i;
  // Class 0 Obj (no properties of its own), 1 Prop (y x view), 2 Script (client state cycles).
  auto add = [&](const char* name, uint16_t script, std::vector<uint16_t> own, std::vector<uint16_t> values) {
    compile::TClassInfo info;
    info.name = name;
    info.number = static_cast<uint16_t>(names.classes.size());
    info.script = script;
    info.selectors = std::move(own);
    info.values = std::move(values);
    info.known = true;
    names.classByName[name] = info.number;
    names.classes.push_back(info);
  };
  add("Obj", 999, {}, {});
  add("Prop", 998, {3, 4, 5}, {0, 0, 7});
  add("Script", 997, {12, 13, 14}, {0, 0xFFFF, 0});
  add("Door", 5, {3, 4, 5}, {0, 0, 7});  // a class of script 5, the script the tests compile
  names.words = {{"look", 0x001}, {"tree", 0x002}, {"!*", 0xFFE}};
  // Script 0 exports code at 0x0030 (index 1); script 12 at 0x0100 (index 0).
  names.exportsOf = [](uint16_t script) -> std::optional<std::vector<uint16_t>> {
    if (script == 0) return std::vector<uint16_t>{0x0ED6, 0x0030};
    if (script == 12) return std::vector<uint16_t>{0x0100};
    return std::nullopt;
  };
  return names;
}

inline compile::TCompileResult CompileText(const std::string& text, compile::TGameNames* names = nullptr,
                                           const compile::TCompileOptions& options = {}) {
  compile::TGameNames own = SmallGame();
  return compile::CompileSource("test.sc", text, names ? *names : own, {}, options);
}

// The blocks of a script file (after its header): type and whole block.
inline std::vector<std::pair<uint16_t, testkit::Bytes>> Blocks(const testkit::Bytes& file) {
  std::vector<std::pair<uint16_t, testkit::Bytes>> out;
  size_t p = 2;
  while (p + 4 <= file.size()) {
    const uint16_t type = static_cast<uint16_t>(file[p] | file[p + 1] << 8);
    const uint16_t size = static_cast<uint16_t>(file[p + 2] | file[p + 3] << 8);
    if (type == 0 || size < 4 || p + size > file.size()) break;
    out.emplace_back(type, testkit::Bytes(file.begin() + static_cast<std::ptrdiff_t>(p),
                                          file.begin() + static_cast<std::ptrdiff_t>(p + size)));
    p += size;
  }
  return out;
}

// The code block's body, or nothing.
inline testkit::Bytes CodeOf(const compile::TCompileResult& result) {
  if (result.files.empty()) return {};
  for (const auto& [type, block] : Blocks(result.files[0].bytes))
    if (type == 2) return testkit::Bytes(block.begin() + 4, block.end());
  return {};
}

// The code as the assembler makes it at `base`, padded to an even length as the block is.
inline testkit::Bytes Assembled(const testkit::Asm& code, uint16_t base) {
  testkit::Bytes bytes = code.Assemble(base);
  if (bytes.size() & 1) bytes.push_back(0);
  return bytes;
}

}  // namespace vl::test
