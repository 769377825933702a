// Source with errors: each class of error once, with its file, line, column and message, and
// no file written. Text the form reader cannot read, too.
#include <gtest/gtest.h>

#include "compile_fixture.hpp"
#include "lang/form.hpp"

namespace vl::test {
namespace {

TEST(CompileErrors, EachClassWithItsPlaceAndNoFile) {
  struct Case {
    const char* text;
    const char* message;  // the whole first line
  };
  const std::string big = [] {
    std::string body;
    for (int i = 0; i < 14000; ++i) body += "(= a 300)";
    return "(script# 5)\n(local a)\n(procedure (p) " + body + ")\n";
  }();
  const Case cases[] = {
      {"(script# 5)\n(procedure (p)\n    (Frob 1))\n", "test.sc:3:6: error: unknown name 'Frob'"},
      {"(script# 5)\n(procedure (p) (= q 1))\n", "test.sc:2:19: error: unknown variable 'q'"},
      {"(script# 5)\n(procedure (p param1) (not param1 2))\n", "test.sc:2:23: error: 'not' takes one operand"},
      {"(script# 5)\n(procedure (p)\n  (if 1 (Print 2)\n", "test.sc:3:3: error: unbalanced form: no ')' closes this '('"},
      {"(script# 5))\n", "test.sc:1:12: error: unbalanced form: ')' closes nothing"},
      {"(script# 5)\n(procedure (p) (break))\n", "test.sc:2:16: error: 'break' outside a loop"},
      {"(script# 5)\n(procedure (p) (while 1 (break 2)))\n",
       "test.sc:2:25: error: 'break 2' leaves more loops than there are"},
      {"(script# 5)\n(instance x of Nothing)\n", "test.sc:2:16: error: unknown class 'Nothing'"},
      {"(script# 5)\n(procedure (p) (Print \"open))\n", "test.sc:2:23: error: unterminated string"},
      {"(script# 5)\n(procedure (p) (Print $1G))\n", "test.sc:2:23: error: bad number '$1G'"},
      {"(script# 5)\n(procedure (p) (Print 70000))\n",
       "test.sc:2:23: error: number out of range '70000' (a word holds -32768 to 65535)"},
      {"(script# 5)\n(procedure (p) (Said 'look/moon'))\n",
       "test.sc:2:22: error: the word 'moon' of the said spec is not in the game's word list"},
      {"(procedure (p))\n", "test.sc:1:1: error: the file has no (script# N)"},
      {"(script# 5)\n(class Gadget of Obj)\n(class Gadget of Obj)\n", "test.sc:3:1: error: object 'Gadget' is declared twice"},
      {"(script# 5)\n(procedure (p)\n  (asm here: jmp here\n       jmp nowhere))\n", "test.sc:4:12: error: unknown label 'nowhere'"},
      {big.c_str(), "test.sc:1:1: error: the script is too large for its format (more than 65,535 bytes)"},
  };
  for (const Case& c : cases) {
    const compile::TCompileResult result = CompileText(c.text);
    ASSERT_FALSE(result.Ok()) << c.message;
    EXPECT_EQ(result.errors[0], c.message);
    EXPECT_TRUE(result.files.empty()) << c.message;
    EXPECT_TRUE(result.newSelectors.empty()) << c.message;
  }
}

TEST(FormReader, FormsAndTheirPlaces) {
  const std::string_view text = "(a [b 1] \"x\\ty\\x41\" 'look/tree' #init @c `A $2A %101 -1 |my name|)\n  (| 1 2) (|= x 3)";
  const lang::TReadResult read = lang::ReadForms(text);
  ASSERT_TRUE(read.errors.empty()) << read.errors[0].message;
  ASSERT_EQ(read.forms.size(), 3u);
  const lang::TForm& f = read.forms[0];
  ASSERT_EQ(f.items.size(), 11u);
  EXPECT_EQ(f.items[1].kind, lang::TFormKind::Bracket);
  EXPECT_EQ(f.items[2].text, "x\tyA");
  EXPECT_EQ(f.items[3].kind, lang::TFormKind::Said);
  EXPECT_EQ(f.items[3].text, "look/tree");
  EXPECT_EQ(f.items[4].kind, lang::TFormKind::Selector);
  EXPECT_EQ(f.items[5].kind, lang::TFormKind::Address);
  EXPECT_EQ(f.items[6].number, 65);
  EXPECT_EQ(f.items[7].number, 42);
  EXPECT_EQ(f.items[8].number, 5);
  EXPECT_EQ(f.items[9].number, -1);
  EXPECT_EQ(f.items[10].text, "my name");
  EXPECT_EQ(lang::LineColumnOf(text, read.forms[1].span.offset).line, 2u);
  EXPECT_EQ(lang::LineColumnOf(text, read.forms[1].span.offset).column, 3u);
  EXPECT_TRUE(read.forms[1].items[0].IsSymbol("|"));
  EXPECT_TRUE(read.forms[2].items[0].IsSymbol("|="));
  // Windows line ends and a byte order mark read as any text does.
  const std::string_view windowsText = "\xEF\xBB\xBF(a\r\n  b)\r\n(c)";
  const lang::TReadResult windows = lang::ReadForms(windowsText);
  ASSERT_TRUE(windows.errors.empty());
  ASSERT_EQ(windows.forms.size(), 2u);
  EXPECT_EQ(lang::LineColumnOf(windowsText, windows.forms[0].items[1].span.offset).line, 2u);
  EXPECT_EQ(lang::LineColumnOf(windowsText, windows.forms[0].items[1].span.offset).column, 3u);
  EXPECT_EQ(lang::LineColumnOf(windowsText, windows.forms[0].span.offset).column, 1u);
  EXPECT_EQ(lang::QuoteString("a\"b\\\n\x01"), "\"a\\\"b\\\\\\n\\x01\"");
}

TEST(FormReader, DeepNestingIsAnErrorNotARecursion) {
  const std::string deep(100000, '(');
  const lang::TReadResult read = lang::ReadForms(deep);
  ASSERT_FALSE(read.errors.empty());
  EXPECT_EQ(read.errors[0].message, "forms nested too deep");
}

}  // namespace
}  // namespace vl::test
