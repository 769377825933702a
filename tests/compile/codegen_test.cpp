// Source in, code out: each construct of the language as the fan compiler makes it, and where
// the original developer's compiler differs, as that one makes it; each checked against the
// testkit's assembler. Instructions with no operand of two sizes (ret, push0, send …) are in
// the even ("word") form, as both compilers write them.
#include <gtest/gtest.h>

#include <functional>

#include "compile_fixture.hpp"

namespace vl::test {
namespace {

using testkit::Asm;
using testkit::Label;

std::string Script(const std::string& body, const std::string& more = "") {
  return "(script# 5)\n(local a b [arr 4])\n(procedure (p param1 param2)\n" + body + ")\n" + more;
}

struct Case {
  const char* name;
  std::string body;
  std::function<void(Asm&)> fan;
  std::function<void(Asm&)> original;  // empty: the same as the fan compiler's
};

Asm Code(const std::function<void(Asm&)>& make) {
  Asm a;
  make(a);
  return a;
}

const Label L(const char* name) { return Label{name}; }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"if else", "(if param1 (= a 1) else (= a 2))",
       [](Asm& a) {
         a.Op("lap", {1}).Op("bnt", {L("E")}).Op("ldi", {1}).Op("sal", {0}).Op("jmp", {L("X")}).Mark("E");
         a.Op("ldi", {2}).Op("sal", {0}).Mark("X").W("ret");
       }, {}},
      {"cond with else", "(cond ((== param1 1) (= a 1)) ((== param1 2)) (else (= a 3)))",
       [](Asm& a) {
         a.Op("lsp", {1}).Op("ldi", {1}).W("eq?").Op("bnt", {L("N1")}).Op("ldi", {1}).Op("sal", {0});
         a.Op("jmp", {L("END")}).Mark("N1").Op("lsp", {1}).Op("ldi", {2}).W("eq?").Op("bnt", {L("N2")});
         a.Op("jmp", {L("END")}).Mark("N2").Op("ldi", {3}).Op("sal", {0}).Mark("END").W("ret");
       }, {}},
      {"switch", "(switch param1 (1 (= a 1)) (2 (= a 2)))",
       [](Asm& a) {
         a.Op("lsp", {1}).W("dup").Op("ldi", {1}).W("eq?").Op("bnt", {L("N")}).Op("ldi", {1}).Op("sal", {0});
         a.Op("jmp", {L("E")}).Mark("N").W("dup").Op("ldi", {2}).W("eq?").Op("bnt", {L("E")});
         a.Op("ldi", {2}).Op("sal", {0}).Mark("E").W("toss").W("ret");
       }, {}},
      {"switchto", "(switchto param1 ((= a 1)) ((= a 2)))",
       [](Asm& a) {
         a.Op("lsp", {1}).W("dup").Op("ldi", {0}).W("eq?").Op("bnt", {L("N")}).Op("ldi", {1}).Op("sal", {0});
         a.Op("jmp", {L("E")}).Mark("N").W("dup").Op("ldi", {1}).W("eq?").Op("bnt", {L("E")});
         a.Op("ldi", {2}).Op("sal", {0}).Mark("E").W("toss").W("ret");
       }, {}},
      {"while", "(while (< a 10) (++ a))",
       [](Asm& a) {
         a.Mark("H").Op("lsl", {0}).Op("ldi", {10}).W("lt?").Op("bnt", {L("X")}).Op("+al", {0});
         a.Op("jmp", {L("H")}).Mark("X").W("ret");
       }, {}},
      {"repeat", "(repeat (= a 1))",
       [](Asm& a) {
         a.Mark("H").Op("ldi", {1}).Op("bnt", {L("X")}).Op("ldi", {1}).Op("sal", {0}).Op("jmp", {L("H")});
         a.Mark("X").W("ret");
       },
       [](Asm& a) { a.Mark("H").Op("ldi", {1}).Op("sal", {0}).Op("jmp", {L("H")}).W("ret"); }},
      {"for", "(for ((= a 0)) (< a 3) ((++ a)) (Random 0 6))",
       [](Asm& a) {
         a.Op("ldi", {0}).Op("sal", {0}).Mark("H").Op("lsl", {0}).Op("ldi", {3}).W("lt?").Op("bnt", {L("X")});
         a.W("push2").W("push0").Op("pushi", {6}).Op("callk", {1, 4}).Op("+al", {0}).Op("jmp", {L("H")});
         a.Mark("X").W("ret");
       }, {}},
      {"breakif and continue", "(while param1 (breakif param2) (continue))",
       [](Asm& a) {
         a.Mark("H").Op("lap", {1}).Op("bnt", {L("X")}).Op("lap", {2}).Op("bnt", {L("S")}).Op("jmp", {L("X")});
         a.Mark("S").Op("jmp", {L("H")}).Op("jmp", {L("H")}).Mark("X").W("ret");
       },
       // Threaded: the exit test jumps out itself.
       [](Asm& a) {
         a.Mark("H").Op("lap", {1}).Op("bnt", {L("X")}).Op("lap", {2}).Op("bt", {L("X")});
         a.Op("jmp", {L("H")}).Op("jmp", {L("H")}).Mark("X").W("ret");
       }},
      {"break 2", "(while param1 (while param2 (break 2)))",
       [](Asm& a) {
         a.Mark("H1").Op("lap", {1}).Op("bnt", {L("X1")}).Mark("H2").Op("lap", {2}).Op("bnt", {L("X2")});
         a.Op("jmp", {L("X1")}).Op("jmp", {L("H2")}).Mark("X2").Op("jmp", {L("H1")}).Mark("X1").W("ret");
       },
       [](Asm& a) {
         // A branch to a jmp goes to the jmp's target.
         a.Mark("H1").Op("lap", {1}).Op("bnt", {L("X1")}).Mark("H2").Op("lap", {2}).Op("bnt", {L("H1")});
         a.Op("jmp", {L("X1")}).Op("jmp", {L("H2")}).Op("jmp", {L("H1")}).Mark("X1").W("ret");
       }},
      {"and, or as tests", "(if (and param1 (or param2 a)) (= b 1))",
       [](Asm& a) {
         a.Op("lap", {1}).Op("bnt", {L("E")}).Op("lap", {2}).Op("bt", {L("T")}).Op("lal", {0}).Op("bnt", {L("E")});
         a.Mark("T").Op("ldi", {1}).Op("sal", {1}).Mark("E").W("ret");
       }, {}},
      {"and as a value", "(= a (and param1 param2))",
       [](Asm& a) {
         a.Op("lap", {1}).Op("bnt", {L("X")}).Op("lap", {2}).Op("bnt", {L("X")}).Op("ldi", {1});
         a.Mark("X").Op("sal", {0}).W("ret");
       },
       [](Asm& a) { a.Op("lap", {1}).Op("bnt", {L("X")}).Op("lap", {2}).Mark("X").Op("sal", {0}).W("ret"); }},
      {"one-operand and inside or", "(if (or param1 (and param2)) (= a 1))",
       [](Asm& a) {
         a.Op("lap", {1}).Op("bt", {L("T")}).Op("lap", {2}).Op("bnt", {L("Z")}).Mark("Z").Op("bnt", {L("E")});
         a.Mark("T").Op("ldi", {1}).Op("sal", {0}).Mark("E").W("ret");
       }, {}},
      {"accumulator reuse", "(if param1 (param1 init:)) (= a (param1 x?)) (if a (= b 1))",
       [](Asm& a) {
         a.Op("lap", {1}).Op("bnt", {L("E")}).Op("pushi", {9}).W("push0").Op("lap", {1}).W("send", {4}).Mark("E");
         a.Op("pushi", {4}).W("push0").Op("lap", {1}).W("send", {4}).Op("sal", {0}).Op("lal", {0}).Op("bnt", {L("F")});
         a.Op("ldi", {1}).Op("sal", {1}).Mark("F").W("ret");
       },
       // The tested value is the receiver; the stored one the next test's.
       [](Asm& a) {
         a.Op("lap", {1}).Op("bnt", {L("E")}).Op("pushi", {9}).W("push0").W("send", {4}).Mark("E");
         a.Op("pushi", {4}).W("push0").Op("lap", {1}).W("send", {4}).Op("sal", {0}).Op("bnt", {L("F")});
         a.Op("ldi", {1}).Op("sal", {1}).Mark("F").W("ret");
       }},
      {"not", "(if (not param1) (= a 1))",
       [](Asm& a) { a.Op("lap", {1}).W("not").Op("bnt", {L("E")}).Op("ldi", {1}).Op("sal", {0}).Mark("E").W("ret"); },
       {}},
      {"three-way comparison", "(if (<= 0 param1 10) (= a 1))",
       [](Asm& a) {
         a.W("push0").Op("lap", {1}).W("le?").Op("bnt", {L("E")}).W("pprev").Op("ldi", {10}).W("le?");
         a.Op("bnt", {L("E")}).Op("ldi", {1}).Op("sal", {0}).Mark("E").W("ret");
       }, {}},
      {"return", "(if param1 (return (+ a 1))) (return)",
       [](Asm& a) {
         a.Op("lap", {1}).Op("bnt", {L("E")}).Op("lsl", {0}).Op("ldi", {1}).W("add").W("ret").Mark("E").W("ret");
       }, {}},
      {"increments and compound assignment", "(++ a) (-- param1) (+= a 5) (= b (++ [arr 1]))",
       [](Asm& a) {
         a.Op("+al", {0}).Op("-ap", {1}).Op("lsl", {0}).Op("ldi", {5}).W("add").Op("sal", {0});
         a.Op("+al", {3}).Op("sal", {1}).W("ret");
       }, {}},
      {"arrays", "(= [arr param1] 5) (= a [arr 2]) (= b [arr param2])",
       [](Asm& a) {
         a.Op("pushi", {5}).Op("lap", {1}).Op("sali", {2}).Op("lal", {4}).Op("sal", {0});
         a.Op("lap", {2}).Op("lali", {2}).Op("sal", {1}).W("ret");
       }, {}},
      {"constants", "(= a (| 8 128)) (= b -1) (= a #init) (= b `A)",
       [](Asm& a) {
         a.W("ldi", {136}).Op("sal", {0}).Op("ldi", {255}).Op("sal", {1}).Op("ldi", {9}).Op("sal", {0});
         a.Op("ldi", {65}).Op("sal", {1}).W("ret");
       }, {}},
      {"sends", "(param1 posn: 1 200 init:) ((param1 client?) cue:)",
       [](Asm& a) {
         a.Op("pushi", {11}).W("push2").W("push1").W("pushi", {200}).Op("pushi", {9}).W("push0");
         a.Op("lap", {1}).W("send", {12});
         a.Op("pushi", {15}).W("push0").Op("pushi", {12}).W("push0").Op("lap", {1}).W("send", {4}).W("send", {4});
         a.W("ret");
       }, {}},
      {"rest", "(Random 1 &rest) (param1 init: &rest param2)",
       [](Asm& a) {
         a.W("push1").W("push1").Op("&rest", {3}).Op("callk", {1, 2});
         a.Op("pushi", {9}).W("push0").Op("&rest", {2}).Op("lap", {1}).W("send", {4}).W("ret");
       }, {}},
      {"an assignment as an argument", "(Random (= a 1))",
       [](Asm& a) { a.W("push1").Op("ldi", {1}).Op("sal", {0}).W("push").Op("callk", {1, 2}).W("ret"); }, {}},
      {"addresses", "(StrCpy @arr @[arr 2] @[arr param1])",
       [](Asm& a) {
         a.Op("pushi", {3}).Op("lea", {2, 2}).W("push").Op("lea", {2, 4}).W("push");
         a.Op("lap", {1}).Op("lea", {0x12, 2}).W("push").Op("callk", {4, 6}).W("ret");
       }, {}},
      {"calls", "(q 1) (proc_000_0030 param1) (proc_012_0100)",
       [](Asm& a) {
         a.W("push1").W("push1").Op("call", {L("Q"), 2}).W("push1").Op("lsp", {1}).Op("callb", {1, 2});
         a.W("push0").Op("calle", {12, 0, 0}).W("ret").Mark("Q").W("ret");
       }, {}},
      {"asm block", "(asm code_1: pushi #init push0 lap 1 send 4 bnt code_1 ldi.w 5)",
       [](Asm& a) {
         // Without .w the odd instruction byte, also where both forms have the same operands.
         a.Mark("C").Op("pushi", {9}).Op("push0").Op("lap", {1}).Op("send", {4}).Op("bnt", {L("C")});
         a.W("ldi", {5}).W("ret");
       }, {}},
  };
  return cases;
}

TEST(CompileConstructs, EachInBothStyles) {
  for (const Case& c : Cases()) {
    for (const bool original : {false, true}) {
      compile::TCompileOptions options;
      options.policy = original ? compile::OriginalPolicy() : compile::FanPolicy();
      const std::string text = Script(c.body, "(procedure (q) )\n");
      const compile::TCompileResult result = CompileText(text, nullptr, options);
      ASSERT_TRUE(result.Ok()) << c.name << ": " << (result.errors.empty() ? "" : result.errors[0]);
      const auto& make = original && c.original ? c.original : c.fan;
      Asm expected = Code(make);
      if (std::string(c.name) != "calls") expected.W("ret");  // the procedure q after p
      EXPECT_EQ(CodeOf(result), Assembled(expected, 4)) << c.name << (original ? " (original)" : " (fan)");
    }
  }
}

TEST(CompileConstructs, WhatTheCompilersEraseGivesTheSameBytes) {
  const std::pair<const char*, const char*> pairs[] = {
      {"(cond ((== param1 1) (= a 1)) (else (= a 3)))", "(cond (else (= a 3)) ((== param1 1) (= a 1)))"},
      {"(= a (+ 2 3))", "(= a 5)"},
      {"(switchto param1 ((= a 1)) ((= a 2)))", "(switch param1 (0 (= a 1)) (1 (= a 2)))"},
      {"(for ((= a 0)) (< a 3) ((++ a)) (= b a))", "(= a 0) (while (< a 3) (= b a) (++ a))"},
  };
  for (const auto& [one, other] : pairs) {
    const auto a = CompileText(Script(one)), b = CompileText(Script(other));
    ASSERT_TRUE(a.Ok() && b.Ok()) << one;
    EXPECT_EQ(CodeOf(a), CodeOf(b)) << one;
  }
}

}  // namespace
}  // namespace vl::test
