// The decompiler over small routines written with the testkit's assembler: for each
// construct of the format note's table, the code both compilers make of it and the source
// expected; the edge cases that a walk over the stack and the jumps gets wrong first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decompile/decompile.hpp"
#include "decompile/routine_code.hpp"
#include "decompile/structure.hpp"
#include "testkit/builder.hpp"

namespace vl::decompile {
namespace {

using testkit::Asm;
using testkit::Label;

// Selectors 0..9 and two kernel functions; selector 4 (x) is a property.
struct TFixture {
  std::vector<std::string> selectorText = {"species", "superClass", "-info-", "name", "x",
                                           "y",       "init",       "doit",   "posn", "loop"};
  std::vector<std::string> kernelText = {"Random", "Print"};
  TVocabTables vocab;
  TNameContext names;
  TFixture() {
    for (const std::string& s : selectorText) vocab.selectors.emplace_back(s);
    for (const std::string& k : kernelText) vocab.kernels.emplace_back(k);
    names.vocab = &vocab;
    names.propertySelectors.assign(selectorText.size(), false);
    names.propertySelectors[4] = true;
    names.gameFolder = "test";
    names.generation = "0.000.343+";
  }
};

struct TResult {
  std::string text;  // the whole file
  std::string body;  // the procedure's statements, as written
  TSourceStats stats;
};

// One procedure at offset 0 of script 1: its body's lines (indented by four), or the whole
// asm block.
TResult Decompile(const Asm& code) {
  static const TFixture fixture;
  const testkit::Bytes bytes = code.Assemble(0);
  TScriptModel model;
  model.number = 1;
  model.code = TByteView(bytes.data(), bytes.size());
  model.data = model.code;
  model.codeRanges.emplace_back(0, static_cast<uint16_t>(bytes.size()));
  std::string text;
  TResult result;
  EXPECT_TRUE(DecompileScript(model, fixture.names, text, result.stats));
  const size_t head = text.find("(procedure (proc_0000");
  EXPECT_NE(head, std::string::npos) << text;
  const size_t start = text.find('\n', head) + 1;
  const size_t end = text.rfind("\n)\n");
  result.body = text.substr(start, end - start + 1);
  result.text = text;
  return result;
}

struct TCase {
  const char* name;
  Asm code;
  const char* source;  // the body, each line indented by four
};

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  auto add = [&](const char* name, Asm code, const char* source) { cases.push_back({name, std::move(code), source}); };
  add("if/else",
      Asm().Op("lal", {1}).Op("bnt", {Label{"e"}}).Op("ldi", {1}).Op("sal", {2}).Op("jmp", {Label{"x"}})
          .Mark("e").Op("ldi", {2}).Op("sal", {2}).Mark("x").Op("ret"),
      "    (if local_0001\n        (= local_0002 1)\n    else\n        (= local_0002 2))\n");
  add("if without else, on one line",
      Asm().Op("lal", {1}).Op("bnt", {Label{"x"}}).Op("ldi", {1}).Op("sal", {2}).Mark("x").Op("ret"),
      "    (if local_0001 (= local_0002 1))\n");
  add("cond; the last clause's jump to the end skips an empty else",
      Asm().Op("lal", {1}).Op("bnt", {Label{"n1"}}).Op("ldi", {1}).Op("sal", {2}).Op("jmp", {Label{"x"}})
          .Mark("n1").Op("lal", {3}).Op("bnt", {Label{"x"}}).Op("ldi", {2}).Op("sal", {2}).Op("jmp", {Label{"x"}})
          .Mark("x").Op("ret"),
      "    (cond\n        (local_0001 (= local_0002 1))\n        (local_0003 (= local_0002 2))\n        (else))\n");
  add("a cond clause with no code: its test is the value",
      Asm().Op("lal", {1}).Op("bnt", {Label{"e"}}).Op("jmp", {Label{"x"}}).Mark("e").Op("ldi", {1}).Op("sal", {2})
          .Mark("x").Op("ret"),
      "    (cond\n        (local_0001)\n        (else (= local_0002 1)))\n");
  add("switch with else",
      Asm().Op("lsl", {1}).Op("dup").Op("ldi", {1}).Op("eq?").Op("bnt", {Label{"n1"}}).Op("ldi", {5}).Op("sal", {2})
          .Op("jmp", {Label{"x"}}).Mark("n1").Op("dup").Op("ldi", {2}).Op("eq?").Op("bnt", {Label{"n2"}})
          .Op("ldi", {6}).Op("sal", {2}).Op("jmp", {Label{"x"}}).Mark("n2").Op("ldi", {7}).Op("sal", {2})
          .Mark("x").Op("toss").Op("ret"),
      "    (switch local_0001\n        (1 (= local_0002 5))\n        (2 (= local_0002 6))\n"
      "        (else (= local_0002 7)))\n");
  add("switch with only its else, after a statement still in the accumulator",
      Asm().Op("pushi", {6}).Op("push0").Op("self", {4}).Op("lsl", {1}).Op("pushi", {7}).Op("push0")
          .Op("self", {4}).Op("toss").Op("ret"),
      "    (self init:)\n    (switch local_0001\n        (else (self doit:)))\n");
  add("return inside a case: its jump to the end cannot be reached (a last case's own jump: an empty else)",
      Asm().Op("lsl", {1}).Op("dup").Op("ldi", {1}).Op("eq?").Op("bnt", {Label{"x"}}).Op("ldi", {9}).Op("ret")
          .Op("jmp", {Label{"x"}}).Mark("x").Op("toss").Op("ret"),
      "    (switch local_0001\n        (1 (return 9))\n        (else))\n");
  add("switch whose break leaves its value on the stack",
      Asm().Mark("h").Op("ldi", {1}).Op("bnt", {Label{"out"}}).Op("lsl", {1}).Op("dup").Op("ldi", {1}).Op("eq?")
          .Op("bnt", {Label{"x"}}).Op("jmp", {Label{"out"}}).Op("jmp", {Label{"x"}}).Mark("x").Op("toss")
          .Op("jmp", {Label{"h"}}).Mark("out").Op("ret"),
      "    (repeat\n        (switch local_0001\n            (1 (break))\n            (else)))\n");
  add("while, and a for where the loop steps its counter",
      Asm().Op("ldi", {0}).Op("sat", {0}).Mark("h").Op("lst", {0}).Op("ldi", {10}).Op("lt?").Op("bnt", {Label{"x"}})
          .Op("pushi", {1}).Op("lst", {0}).Op("callk", {1, 2}).Op("+at", {0}).Op("jmp", {Label{"h"}}).Mark("x")
          .Op("ret"),
      "    (for ((= temp0 0)) (< temp0 10) ((++ temp0))\n        (Print temp0))\n");
  add("repeat of the original compiler: no test",
      Asm().Mark("h").Op("lal", {1}).Op("bnt", {Label{"s"}}).Op("jmp", {Label{"x"}}).Mark("s")
          .Op("jmp", {Label{"h"}}).Mark("x").Op("ret"),
      "    (repeat\n        (if local_0001 (break)))\n");
  add("threaded (if c A else (break)): the test jumps straight out of the loop",
      Asm().Mark("h").Op("lal", {1}).Op("bnt", {Label{"x"}}).Op("+al", {4}).Op("lal", {2}).Op("bnt", {Label{"x"}})
          .Op("ldi", {1}).Op("sal", {3}).Op("jmp", {Label{"h"}}).Mark("x").Op("ret"),
      "    (while local_0001\n        (++ local_0004)\n        (breakif (not local_0002))\n"
      "        (= local_0003 1))\n");
  add("a while's test joins the tests that follow it straight (the same code)",
      Asm().Mark("h").Op("lal", {1}).Op("bnt", {Label{"x"}}).Op("lal", {2}).Op("bnt", {Label{"x"}})
          .Op("ldi", {1}).Op("sal", {3}).Op("jmp", {Label{"h"}}).Mark("x").Op("ret"),
      "    (while (and local_0001 local_0002)\n        (= local_0003 1))\n");
  add("loop with two back edges: continue, then the loop's own jump",
      Asm().Mark("h").Op("lal", {1}).Op("bnt", {Label{"x"}}).Op("lal", {2}).Op("bnt", {Label{"s"}})
          .Op("jmp", {Label{"h"}}).Mark("s").Op("+al", {3}).Op("jmp", {Label{"h"}}).Mark("x").Op("ret"),
      "    (while local_0001\n        (if local_0002 (continue))\n        (++ local_0003))\n");
  add("break out of two loops",
      Asm().Mark("h1").Op("lal", {1}).Op("bnt", {Label{"x1"}}).Mark("h2").Op("lal", {2}).Op("bnt", {Label{"x2"}})
          .Op("jmp", {Label{"x1"}}).Op("jmp", {Label{"h2"}}).Mark("x2").Op("jmp", {Label{"h1"}}).Mark("x1")
          .Op("ret"),
      "    (while local_0001\n        (while local_0002\n            (break 2)))\n");
  add("and / or as a test",
      Asm().Op("lal", {1}).Op("bt", {Label{"t"}}).Op("lal", {2}).Op("bnt", {Label{"x"}}).Mark("t").Op("lal", {3})
          .Op("bnt", {Label{"x"}}).Op("ldi", {1}).Op("sal", {4}).Mark("x").Op("ret"),
      "    (if (and (or local_0001 local_0002) local_0003) (= local_0004 1))\n");
  add("and as a value, normalised to 0 or 1",
      Asm().Op("lal", {1}).Op("bnt", {Label{"x"}}).Op("lal", {2}).Op("bnt", {Label{"x"}}).Op("ldi", {1})
          .Mark("x").Op("sal", {3}).Op("ret"),
      "    (= local_0003 (and local_0001 local_0002))\n");
  add("a comparison of three operands through pprev",
      Asm().Op("lsl", {1}).Op("lal", {2}).Op("le?").Op("bnt", {Label{"x"}}).Op("pprev").Op("lal", {3}).Op("le?")
          .Op("bnt", {Label{"x"}}).Op("ldi", {1}).Op("sal", {4}).Mark("x").Op("ret"),
      "    (if (<= local_0001 local_0002 local_0003) (= local_0004 1))\n");
  // Operands past three live outside the node: a condition whose tries of splitting make
  // and take back joins of four, and a chain that grows one operand at a time.
  add("an and of four tests inside an or",
      Asm().Op("lal", {1}).Op("bnt", {Label{"e"}}).Op("lal", {2}).Op("bnt", {Label{"e"}}).Op("lal", {3})
          .Op("bnt", {Label{"e"}}).Op("lal", {4}).Op("bt", {Label{"t"}}).Mark("e").Op("lal", {5})
          .Op("bnt", {Label{"x"}}).Mark("t").Op("ldi", {1}).Op("sal", {6}).Mark("x").Op("ret"),
      "    (if (or (and local_0001 local_0002 local_0003 local_0004) local_0005)\n        (= local_0006 1))\n");
  add("a comparison of five operands through pprev",
      Asm().Op("lsl", {1}).Op("lal", {2}).Op("le?").Op("bnt", {Label{"x"}}).Op("pprev").Op("lal", {3}).Op("le?")
          .Op("bnt", {Label{"x"}}).Op("pprev").Op("lal", {4}).Op("le?").Op("bnt", {Label{"x"}}).Op("pprev")
          .Op("lal", {5}).Op("le?").Op("bnt", {Label{"x"}}).Op("ldi", {1}).Op("sal", {6}).Mark("x").Op("ret"),
      "    (if (<= local_0001 local_0002 local_0003 local_0004 local_0005)\n        (= local_0006 1))\n");
  add("&rest with and without a start",
      Asm().Op("push0").Op("&rest", {1}).Op("callk", {1, 0}).Op("push2").Op("lsp", {1}).Op("lsp", {2})
          .Op("&rest", {3}).Op("callk", {1, 4}).Op("ret"),
      "    (Print &rest param1)\n    (Print param1 param2 &rest)\n");
  add("several messages in one send, a nested send as receiver, a property read",
      Asm().Op("pushi", {8}).Op("push2").Op("push1").Op("push2").Op("pushi", {9}).Op("push1").Op("push0")
          .Op("pushi", {4}).Op("push0").Op("lag", {5}).Op("send", {4}).Op("send", {14}).Op("ret"),
      "    ((global_0005 x?) posn: 1 2 loop: 0)\n");
  add("compound assignment and increment forms",
      Asm().Op("lsl", {1}).Op("ldi", {5}).Op("add").Op("sal", {1}).Op("-at", {0}).Op("ret"),
      "    (+= local_0001 5)\n    (-- temp0)\n");
  add("return with a value in the middle, and the routine's end",
      Asm().Op("lal", {1}).Op("bnt", {Label{"x"}}).Op("ldi", {3}).Op("ret").Mark("x").Op("ldi", {4}).Op("ret"),
      "    (if local_0001 (return 3))\n    (return 4)\n");
  return cases;
}

TEST(DecompileConstructs, EachConstructReadsAsWritten) {
  for (const TCase& c : Cases()) {
    const TResult r = Decompile(c.code);
    EXPECT_EQ(r.body, c.source) << c.name;
    EXPECT_EQ(r.stats.asmBlocks, 0u) << c.name;
  }
}

// Dead code after ret is kept: the routine ends where a ret meets no branch past it, so an
// unreachable instruction after a ret that a branch passes is held as code.
TEST(DecompileConstructs, DeadCodeAfterRetIsKept) {
  const TResult r = Decompile(Asm().Op("lal", {1}).Op("bnt", {Label{"x"}}).Op("ret").Op("ldi", {7}).Op("sal", {2})
                                  .Mark("x").Op("ret"));
  EXPECT_EQ(r.body, "    (if local_0001\n        (return)\n        (= local_0002 7))\n");
}

// The original compiler's accumulator reuse: the test's value serves as the receiver, and an
// assignment's value as the next test. Written as a second read of the same variable; a value
// that a store may have changed in between is not read again: from the last statement on,
// that code is an asm region that says why, the statement before it structured.
TEST(DecompileConstructs, AccumulatorReuseIsReadAsASecondRead) {
  const TResult reused = Decompile(Asm().Op("lal", {1}).Op("bnt", {Label{"x"}}).Op("pushi", {7}).Op("push0")
                                       .Op("send", {4}).Mark("x").Op("ret"));
  EXPECT_EQ(reused.body, "    (if local_0001 (local_0001 doit:))\n");
  // The habit names the compiler whose code it is, for the compiler that reads the text back.
  EXPECT_NE(reused.text.find("\n; compiler: original\n"), std::string::npos) << reused.text;
  const TResult threadedTo = Decompile(Asm().Op("lal", {1}).Op("bnt", {Label{"j"}}).Op("ldi", {1}).Op("sal", {2})
                                           .Mark("j").Op("jmp", {Label{"x"}}).Mark("x").Op("ret"));
  EXPECT_NE(threadedTo.text.find("\n; compiler: fan\n"), std::string::npos) << threadedTo.text;
  EXPECT_EQ(Decompile(Asm().Op("pushi", {4}).Op("push0").Op("lag", {5}).Op("send", {4}).Op("sat", {0})
                          .Op("bnt", {Label{"x"}}).Op("pushi", {6}).Op("push0").Op("send", {4}).Mark("x").Op("ret"))
                .body,
            "    (if (= temp0 (global_0005 x?)) (temp0 init:))\n");
  const TResult changed = Decompile(Asm().Op("lal", {1}).Op("push").Op("ssl", {1}).Op("pushi", {7}).Op("push0")
                                        .Op("send", {4}).Op("ret"));
  EXPECT_EQ(changed.stats.asmBlocks, 1u);
  EXPECT_EQ(changed.stats.structured, 0u);
  EXPECT_EQ(changed.body,
            "    (= local_0001 local_0001)\n"
            "    (asm\n"
            "        ; why: at $0008, the accumulator's value is used a second time\n"
            "        pushi 7\n        push0\n        send 4\n"
            "    )\n");
}

// An asm region is as small as the jumps let it be: inside a loop, the one statement the walk
// cannot read, the loop and the statements around it structured; a region that a branch
// leaves reaches to the branch's target (its label inside the block), and the code that then
// reads what the region left joins it.
TEST(DecompileConstructs, AsmRegionCoversOnlyWhatJumpsTie) {
  const TResult inLoop = Decompile(Asm().Op("ldi", {1}).Op("sal", {1}).Mark("h").Op("lal", {2})
                                       .Op("bnt", {Label{"x"}}).Op("toss").Op("jmp", {Label{"h"}}).Mark("x")
                                       .Op("ldi", {2}).Op("sal", {3}).Op("ret"));
  EXPECT_EQ(inLoop.stats.asmBlocks, 1u);
  EXPECT_EQ(inLoop.body,
            "    (= local_0001 1)\n"
            "    (while local_0002\n"
            "        (asm\n"
            "            ; why: at $0008, toss of a value this code did not push\n"
            "            toss\n"
            "        ))\n"
            "    (= local_0003 2)\n");
  const TResult tied = Decompile(Asm().Op("toss").Op("bnt", {Label{"l"}}).Op("ldi", {1}).Op("sal", {3}).Mark("l")
                                     .Op("ldi", {2}).Op("sal", {4}).Op("ldi", {5}).Op("sal", {6}).Op("ret"));
  EXPECT_EQ(tied.stats.asmBlocks, 1u);
  EXPECT_EQ(tied.body,
            "    (asm\n"
            "        ; why: at $0000, toss of a value this code did not push\n"
            "        toss\n        bnt code_0007\n        ldi 1\n        sal local_0003\n"
            "        code_0007:\n        ldi 2\n        sal local_0004\n"
            "    )\n"
            "    (= local_0006 5)\n");
}

// Every instruction is held exactly once or the routine falls back whole: a jump into the
// middle of an instruction is no structure.
TEST(DecompileConstructs, JumpIntoAnInstructionFallsBack) {
  const TResult r = Decompile(Asm().Op("lal", {1}).Op("bnt", {testkit::Absolute{1}}).Op("ret"));
  EXPECT_EQ(r.stats.asmBlocks, 1u);
  EXPECT_EQ(r.stats.structured, 0u);
}

// Said specs as the text names them and as the said block orders them: a word group whose
// second byte is 0xFF (`*`) does not end its spec, and a spec whose bytes an earlier one has
// too is written with another word of its group, since the compiler stores each text once.
TEST(DecompileConstructs, SaidSpecsReadBackToTheirBytes) {
  TVocabTables vocab;
  vocab.words = {{0xFFF, "*"}, {0x100, "tree"}, {0x200, "look"}, {0x100, "shrub"}, {0x200, "shrub"}, {0x100, "bush"}};
  for (const char* s : {"species", "superClass", "-info-", "name"}) vocab.selectors.emplace_back(s);
  TNameContext names;
  names.vocab = &vocab;
  names.gameFolder = "test";
  names.generation = "0.000.343+";
  const Asm code = Asm().Op("lofsa", {Label{"s3"}}).Op("sal", {1}).Op("lofsa", {Label{"s1"}}).Op("sal", {2})
                       .Op("lofsa", {Label{"s2"}}).Op("sal", {3}).Op("ret").Mark("said")
                       .Mark("s1").Raw({0xF2, 0x0F, 0xFF, 0xFF})
                       .Mark("s2").Raw({0xF2, 0x01, 0x00, 0xFF})
                       .Mark("s3").Raw({0xF2, 0x01, 0x00, 0xFF}).Mark("end");
  const testkit::Bytes bytes = code.Assemble(0);
  TScriptModel model;
  model.number = 1;
  model.code = TByteView(bytes.data(), bytes.size());
  model.data = model.code;
  const uint16_t said = code.LabelOffset("said", 0), end = code.LabelOffset("end", 0);
  model.codeRanges.emplace_back(0, said);
  model.saidRanges.emplace_back(said, end);
  std::string text;
  TSourceStats stats;
  ASSERT_TRUE(DecompileScript(model, names, text, stats));
  // "shrub" names two groups and would not read back to 0x100: "bush" does.
  EXPECT_NE(text.find("(said-order\n    '/*'\n    '/tree'\n    '/bush')\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    (= local_0001 '/bush')\n    (= local_0002 '/*')\n    (= local_0003 '/tree')\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace vl::decompile
