// The marks the source printer reports for a block script built with the testkit: each names
// the text its range covers, in text order, with the value and extra the site links by; game
// text that looks like source (a string holding "(procedure proc_0044" and "#foo") gets none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decompile/decompile.hpp"
#include "testkit/builder.hpp"

namespace vl::decompile {
namespace {

using testkit::Absolute;
using testkit::Asm;
using testkit::Label;
using testkit::ObjectSpec;
using testkit::ScriptBuilder;

struct TRecorder : TMarkSink {
  std::vector<TTextMark> marks;
  void Mark(const TTextMark& mark) override { marks.push_back(mark); }
};

constexpr const char* kTrap = "(procedure proc_0044 #foo";

struct TBuilt {
  testkit::Bytes file;
  uint16_t proc = 0, helper = 0, method = 0;
};

// Script 1: a string, class Thing (of Obj, property x, method init), instance thing1 of
// Thing, an exported procedure that names most of what a text can name, a helper, two locals.
TBuilt Build() {
  TBuilt built;
  // The blocks' sizes do not depend on the offsets, so a first build gives them.
  for (int pass = 0; pass < 2; ++pass) {
    ScriptBuilder s;
    s.Public({built.proc});
    const uint16_t text = s.Strings({kTrap});
    ObjectSpec thing;
    thing.name = "Thing";
    thing.species = 3;
    thing.superclass = 2;
    thing.values = {5};
    thing.selectors = {4};
    thing.methods = {{6, built.method}};
    s.Class(thing);
    const uint16_t instance = s.Offset();
    ObjectSpec one;
    one.name = "thing1";
    one.species = 3;
    one.superclass = 3;
    s.Object(one);
    const uint16_t thing1 = static_cast<uint16_t>(instance + 4 + 8);
    const Asm code = Asm()
        .Mark("proc")
        .Op("lag", {5}).Op("bnt", {Label{"skip"}})
        .Op("pushi", {7}).Op("push0").Op("lofsa", {Absolute{thing1}}).Op("send", {4}).Mark("skip")
        .Op("pushi", {1}).Op("lofss", {Absolute{text}}).Op("callk", {1, 2})
        .Op("lag", {5}).Op("sal", {0})
        .Op("pushi", {7}).Op("push0").Op("lofsa", {Absolute{thing1}}).Op("send", {4})
        .Op("class", {3}).Op("sal", {1})
        .Op("push0").Op("call", {Label{"helper"}, 0})
        .Op("push0").Op("calle", {2, 0, 0})
        .Op("pushi", {10}).Op("pushi", {1}).Op("pushi", {6}).Op("lofsa", {Absolute{thing1}}).Op("send", {6})
        .Op("ret")
        .Mark("helper").Op("ret")
        .Mark("method").Op("ret");
    const uint16_t at = static_cast<uint16_t>(s.Offset() + 4);
    s.Code(code);
    built.proc = static_cast<uint16_t>(at + code.LabelOffset("proc", 0));
    built.helper = static_cast<uint16_t>(at + code.LabelOffset("helper", 0));
    built.method = static_cast<uint16_t>(at + code.LabelOffset("method", 0));
    s.Locals({0, 0});
    s.End();
    built.file = s.File();
  }
  return built;
}

TEST(SourceMarks, EachMarkNamesWhatItsRangeHolds) {
  TVocabTables vocab;
  for (const char* n : {"species", "superClass", "-info-", "name", "x", "y", "init", "doit", "posn", "loop", "perform"})
    vocab.selectors.emplace_back(n);
  for (const char* k : {"Random", "Print"}) vocab.kernels.emplace_back(k);
  vocab.classes.resize(4);
  vocab.classes[2].name = "Obj";
  vocab.classes[3].scriptNumber = 1;
  vocab.classes[3].name = "Thing";
  TNameContext names;
  names.vocab = &vocab;
  names.propertySelectors.assign(vocab.selectors.size(), false);
  names.gameFolder = "test";
  names.generation = "0.000.343+";
  names.exportOffset = [](unsigned script, unsigned index) -> std::optional<uint16_t> {
    if (script == 2 && index == 0) return 0x30;
    return std::nullopt;
  };
  const TBuilt built = Build();
  TScriptModel model;
  ReadBlockModel(model, 1, TByteView(built.file.data() + 2, built.file.size() - 2), false, vocab);

  // Text before the file's own: offsets count from where the call began.
  std::string text = "before";
  TSourceStats stats;
  TRecorder recorder;
  ASSERT_TRUE(DecompileScript(model, names, text, stats, &recorder));
  text.erase(0, 6);
  std::string withoutMarks;
  TSourceStats again;
  ASSERT_TRUE(DecompileScript(model, names, withoutMarks, again));
  EXPECT_EQ(withoutMarks, text);
  EXPECT_EQ(stats.structured, 3u) << text;
  EXPECT_NE(text.find("\n    (if global_0005 (thing1 doit:))\n"), std::string::npos) << text;

  const std::string proc = "proc_001_" + [&] {
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", built.proc);
    return std::string(hex);
  }();
  char helper[10];
  std::snprintf(helper, sizeof helper, "proc_%04X", built.helper);
  struct TExpected {
    TMarkKind kind;
    std::string text;
    uint32_t value, extra;
  };
  // In text order: the header's, then the instance (where its block is), the procedures and
  // the class (where its method's code is).
  const std::vector<TExpected> expected = {
      {mkCall, proc, built.proc, 0},               // (public …)
      {mkLocal, "local_0000", 0, 1},               // (local …)
      {mkLocal, "local_0001", 1, 1},
      {mkDecl, "thing1", 1, 0},                    // (instance thing1 of Thing
      {mkClassRef, "Thing", 3, 0},
      {mkProc, proc, built.proc, 0},               // (procedure (proc_001_XXXX)
      {mkGlobal, "global_0005", 5, 1},             // (if global_0005 (thing1 doit:)), joined
      {mkObjectRef, "thing1", 1, 0},
      {mkSelector, "doit", 7, 4},
      {mkKernel, "Print", 1, 0},
      {mkLocalVar, "local_0000", 0, 0},            // (= local_0000 global_0005)
      {mkGlobal, "global_0005", 5, 1},
      {mkObjectRef, "thing1", 1, 0},               // (thing1 doit:)
      {mkSelector, "doit", 7, 4},
      {mkLocalVar, "local_0001", 1, 0},            // (= local_0001 Thing)
      {mkClassRef, "Thing", 3, 0},
      {mkCall, helper, built.helper, 0},           // (proc_XXXX)
      {mkProcRef, "proc_002_0030", 0x30, 2},       // (proc_002_0030)
      {mkObjectRef, "thing1", 1, 0},               // (thing1 perform: #init)
      {mkSelector, "perform", 10, 4},
      {mkSelector, "init", 6, 4},
      {mkProc, helper, built.helper, 0},
      {mkDecl, "Thing", 0, 1},                     // (class Thing of Obj
      {mkClassRef, "Obj", 2, 0},
      {mkSelector, "x", 4, 3},                     // its property
      {mkMethod, "init", built.method, 0},         // (method (init)
  };
  ASSERT_EQ(recorder.marks.size(), expected.size()) << text;
  uint64_t previousEnd = 0;
  const size_t trap = text.find(kTrap);
  ASSERT_NE(trap, std::string::npos) << text;
  for (size_t k = 0; k < expected.size(); ++k) {
    const TTextMark& m = recorder.marks[k];
    SCOPED_TRACE("mark " + std::to_string(k) + " " + expected[k].text);
    ASSERT_LE(m.end, text.size());
    EXPECT_GE(m.begin, previousEnd);
    previousEnd = m.end;
    EXPECT_EQ(m.kind, expected[k].kind);
    EXPECT_EQ(text.substr(m.begin, m.end - m.begin), expected[k].text);
    EXPECT_EQ(m.value, expected[k].value);
    EXPECT_EQ(m.extra, expected[k].extra);
    // Nothing inside the string, though it reads like a procedure's head and a selector.
    EXPECT_TRUE(m.end <= trap || m.begin >= trap + std::string(kTrap).size());
  }
}

}  // namespace
}  // namespace vl::decompile
