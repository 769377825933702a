#include "bench_game.hpp"

#include <algorithm>
#include <cstdio>

#include "testkit/split_builder.hpp"

namespace vl::bench {
namespace {

using namespace vl::testkit;

// With 2, the classes of a script take routines 2 to 5 as methods. Class c uses routines 2 + c and
// 4 + c of the eight, so 4 is the highest value that stays in range.
constexpr uint16_t kClassesPerScript = 2;

// A routine of about 200 bytes: branches, calls, variable access and sends. Each call pushes
// the argument count its frame holds, as a compiler's code always does (the decompiler would
// write a call whose count and frame disagree as an asm block).
Asm Routine(int seed) {
  Asm a;
  a.Op("link", {2});
  for (int i = 0; i < 12; ++i) {
    const std::string skip = "skip" + std::to_string(i);
    a.Op("lag", {(seed + i) % 40}).Op("bnt", {Label{skip}});
    a.Op("pushi", {2}).Op("push1").Op("lsl", {i % 4}).Op("callk", {i % 3, 4});
    a.Op("pushi", {(seed * 3 + i) % 6}).Op("push0").Op("self", {4});
    a.Op("sal", {i % 4}).Op("+ag", {(seed + 2 * i) % 40});
    a.Mark(skip);
  }
  a.Op("ldi", {seed & 0x7F}).Op("ret");
  return a;
}

// Needs at least 8 routines, because the labels r0 to r7 are looked up whatever the count.
// Routines from r7 on are in the code but in no export or method table.
Bytes Script(int number, uint16_t firstClass, uint16_t classCount, int routines) {
  ScriptBuilder s;
  s.Strings({"Hello from script " + std::to_string(number), "You see nothing special.",
             "The door is locked.", "Bye"});
  s.Said({Concat({SaidGroup(0x025), SaidOp('/'), SaidGroup(0x456)}), SaidGroup(0x025)});
  s.Locals({1, 2, 3, 4, 5, 6, 7, 8});
  // Procedures first, so that methods can point at code that follows.
  Asm code;
  for (int r = 0; r < routines; ++r) {
    code.Mark("r" + std::to_string(r));
    // Each routine reuses the labels skip0 to skip11, so it is assembled alone and joined as raw
    // bytes. It is assembled at 0 but placed elsewhere, so it must not contain anything that
    // depends on its address.
    const Bytes body = Routine(number + r).Assemble(0);
    code.Raw(body);
  }
  code.Raw(Bytes(16, 0));
  // Taken before the block is appended, while the offset is still the block's start; the code
  // follows its 4-byte header.
  const uint16_t codeBody = static_cast<uint16_t>(s.Offset() + 4);
  s.Code(code);
  std::vector<uint16_t> starts;
  for (int r = 0; r < 8; ++r) starts.push_back(code.LabelOffset("r" + std::to_string(r), codeBody));
  s.Public({starts[0], starts[1]});
  for (uint16_t c = 0; c < classCount; ++c) {
    ObjectSpec decl;
    decl.name = "Class" + std::to_string(firstClass + c);
    decl.species = static_cast<uint16_t>(firstClass + c);
    // The first class of a script has no superclass, written 0xFFFF; the second derives from the
    // first.
    decl.superclass = c == 0 ? 0xFFFF : static_cast<uint16_t>(firstClass);
    decl.values = {1, 2, 3};
    decl.selectors = {4, 5, 6};
    decl.methods = {{7, starts[2 + c]}, {8, starts[4 + c]}};
    s.Class(decl);
  }
  ObjectSpec instance;
  instance.name = "thing" + std::to_string(number);
  instance.species = firstClass;
  instance.superclass = firstClass;
  instance.values = {9, 9, 9};
  instance.methods = {{9, starts[6]}};
  s.Object(instance);
  s.End();
  return s.File();
}

// The split form of Script(): the same routines, strings, locals, classes and instance.
SplitFiles SplitScript(int number, uint16_t firstClass, uint16_t classCount, bool wideFrames) {
  SplitScriptBuilder s;
  for (uint16_t i = 1; i <= 8; ++i) s.Local(i);
  const std::string texts[] = {"Hello from script " + std::to_string(number), "You see nothing special.",
                               "The door is locked.", "Bye"};
  for (size_t i = 0; i < 4; ++i) s.String("s" + std::to_string(i), texts[i]);
  Asm code;
  code.WideFrames(wideFrames);
  for (int r = 0; r < 8; ++r) {
    code.Mark("r" + std::to_string(r));
    code.Raw(Routine(number + r).WideFrames(wideFrames).Assemble(0));
  }
  s.Code(code);
  s.Export(ExportCode{"r0"});
  s.Export(ExportCode{"r1"});
  for (uint16_t c = 0; c < classCount; ++c) {
    SplitObject decl;
    decl.name = "Class" + std::to_string(firstClass + c);
    decl.isClass = true;
    decl.species = static_cast<uint16_t>(firstClass + c);
    decl.superclass = c == 0 ? 0xFFFF : static_cast<uint16_t>(firstClass);
    decl.nameSelector = 10;
    decl.values = {1, 2, 3};
    decl.selectors = {4, 5, 6};
    decl.methods = {{7, "r" + std::to_string(2 + c)}, {8, "r" + std::to_string(4 + c)}};
    s.Object(decl);
  }
  SplitObject instance;
  instance.name = "thing" + std::to_string(number);
  instance.superclass = firstClass;
  instance.values = {9, 9, 9};
  instance.methods = {{9, "r6"}};
  s.Object(instance);
  return s.Build();
}

}  // namespace

std::map<std::string, Bytes> GameFiles(int kScripts, int routines) {
  std::map<std::string, Bytes> files;
  std::vector<std::string> selectors;
  for (int i = 0; i < 40; ++i) selectors.push_back("selector" + std::to_string(i));
  // Entry i is the script that holds class i: three scripts give 1, 1, 2, 2.
  std::vector<uint16_t> classScripts;
  for (int n = 1; n < kScripts; ++n)
    for (uint16_t c = 0; c < kClassesPerScript; ++c) classScripts.push_back(static_cast<uint16_t>(n));
  // The same two word groups that the said specifications in Script() use.
  files["VOCAB.000"] = WordListFile({{"look", 0x025}, {"tree", 0x456}});
  files["VOCAB.996"] = ClassTableFile(classScripts);
  files["VOCAB.997"] = SelectorFile(selectors);
  files["VOCAB.999"] = KernelFile({"Load", "UnLoad", "DrawPic"});
  for (int n = 0; n < kScripts; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "script.%03d", n);
    // The inverse of the class table: script 3 starts at class 4. Script 0 is set apart because
    // the formula would give it -2, which wraps to 65534.
    const uint16_t first = static_cast<uint16_t>(n == 0 ? 0 : (n - 1) * kClassesPerScript);
    files[name] = Script(n, first, n == 0 ? 0 : kClassesPerScript, std::max(routines, 8));
  }
  return files;
}

std::map<std::string, Bytes> SplitGameFiles(int kScripts, bool wideFrames) {
  std::map<std::string, Bytes> files;
  std::map<uint16_t, std::string> selectors;
  for (uint16_t i = 0; i < 40; ++i) selectors[i] = "selector" + std::to_string(i);
  const char* fixed[] = {"-objID-", "-size-", "-propDict-", "-methDict-", "-classScript-", "-species-", "-super-",
                         "-info-"};
  for (uint16_t i = 0; i < 8; ++i) selectors[static_cast<uint16_t>(kFirstFixedSelector + i)] = fixed[i];
  std::vector<uint16_t> classScripts;
  for (int n = 1; n < kScripts; ++n)
    for (uint16_t c = 0; c < kClassesPerScript; ++c) classScripts.push_back(static_cast<uint16_t>(n));
  files["VOCAB.996"] = ClassTableFile(classScripts);
  files["VOCAB.997"] = SelectorFileSplit(selectors);
  files["VOCAB.999"] = KernelFile({"Load", "UnLoad", "DrawPic"});
  for (int n = 0; n < kScripts; ++n) {
    char name[32];
    const uint16_t first = static_cast<uint16_t>(n == 0 ? 0 : (n - 1) * kClassesPerScript);
    // Script 0 has no class of its own; its instance is of the first class (script 1's).
    const SplitFiles pair = SplitScript(n, first, n == 0 ? 0 : kClassesPerScript, wideFrames);
    std::snprintf(name, sizeof name, "script.%03d", n);
    files[name] = pair.script;
    std::snprintf(name, sizeof name, "heap.%03d", n);
    files[name] = pair.heap;
  }
  return files;
}

}  // namespace vl::bench
