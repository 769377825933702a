// Class and instance declarations: headings, superclass names, properties, methods and
// the failures around them.
#include <gtest/gtest.h>

#include "base/format.hpp"
#include "support/fixtures.hpp"

namespace vl::test {
namespace {

using testkit::Asm;
using testkit::Label;
using testkit::ObjectSpec;
using testkit::ScriptBuilder;

constexpr uint16_t kX = 4, kY = 5, kView = 6, kLoop = 7, kCel = 8, kInit = 9, kDoit = 10;

struct DeclarationFixture : ScriptListingTest {
  void SetUp() override {
    vocab.selectors = {"species", "superClass", "-info-", "name", "x", "y",
                       "view",    "loop",       "cel",    "init", "doit"};
  }
};

// Script 2 declares class 0, "Hero", with five properties and no methods.
void PutHero(const DeclarationFixture& f) {
  ScriptBuilder s;
  s.Class({"Hero", 0, 0xFFFF, {1, 2, 3, 4, 5}, {kX, kY, kView, kLoop, kCel}, {}});
  s.End();
  f.Put(s, 2);
}

TEST_F(DeclarationFixture, ClassWithoutSuperclassListsItsProperties) {
  ScriptBuilder s;
  s.Class({"Box", 0, 0xFFFF, {10, 65535}, {kX, kY}, {}});
  s.End();
  Put(s, 1);
  EXPECT_EQ(RunAndRead(1), "(script 1)\n\n(class Box\n\t(properties\n\t\tx 10\n\t\ty 65535\n\t)\n)\n\n(return)");
  EXPECT_TRUE(result.messages.empty());
}

TEST_F(DeclarationFixture, ClassNamesItsSuperclassAndDecodesItsMethods) {
  vocab.classScripts = {2, 1};
  PutHero(*this);
  Asm code;
  code.Mark("init").Op("pToa", {10}).Op("pushi", {kX}).Op("ret");
  code.Mark("doit").Op("call", {Label{"init"}, 0}).Op("ret");
  ScriptBuilder s;
  s.Code(code);
  const uint16_t init = code.LabelOffset("init", 4), doit = code.LabelOffset("doit", 4);
  s.Class({"Fighter", 1, 0, {7, 8}, {kX, kY}, {{kInit, init}, {kDoit, doit}}});
  s.End();
  Put(s, 1);
  EXPECT_EQ(RunAndRead(1),
            "(script 1)\n\n"
            "(class Fighter of Hero\n"
            "\t(properties\n\t\tx 7\n\t\ty 8\n\t)\n"
            "\t(method (init) // method_0004\n"
            "  code_0004:\n"
            "\t\t    pToa y\n"
            "\t\t    pushi 4 // $4 x\n"
            "\t\t    ret\n"
            "\t)\n"
            "\t(method (doit) // method_0009\n"
            "\t\t    call method_0004 0\n"
            "\t\t    ret\n"
            "\t)\n"
            ")\n\n(return)");
  EXPECT_TRUE(result.messages.empty());
}

TEST_F(DeclarationFixture, CodeThatTwoMethodsStartAtIsListedOnce) {
  Asm code;
  code.Mark("m").Op("pushi", {kX}).Op("ret");
  ScriptBuilder s;
  s.Code(code);
  const uint16_t m = code.LabelOffset("m", 4);
  s.Class({"Box", 0, 0xFFFF, {}, {}, {{kInit, m}, {kDoit, m}}});
  s.Object({"box", 0, 0xFFFF, {}, {}, {{kInit, m}}});
  s.End();
  Put(s, 1);
  EXPECT_EQ(RunAndRead(1),
            "(script 1)\n\n"
            "(class Box\n"
            "\t(method (init) // method_0004\n"
            "\t\t    pushi 4 // $4 x\n"
            "\t\t    ret\n"
            "\t)\n"
            "\t(method (doit) // method_0004\n"
            "\t\t// same code as method_0004 above\n"
            "\t)\n"
            ")\n\n"
            "(instance box \n"
            "  (method (init) // method_0004\n"
            "\t\t// same code as method_0004 above\n"
            "  )\n"
            ")\n\n(return)");
}

TEST_F(DeclarationFixture, InstanceListsPropertiesOnlyWhenOneDiffers) {
  vocab.classScripts = {2};
  PutHero(*this);
  Asm code;
  code.Mark("m").Op("pToa", {8}).Op("pTos", {16}).Op("ret");
  ScriptBuilder s;
  s.Code(code);
  const uint16_t m = code.LabelOffset("m", 4);
  s.Object({"same", 0, 0, {1, 2, 3, 4, 5}, {}, {{kInit, m}}});
  s.Object({"differs", 0, 0, {1, 2, 3, 4, 6}, {}, {}});
  s.End();
  Put(s, 1);
  EXPECT_EQ(RunAndRead(1),
            "(script 1)\n\n"
            "(instance same  of Hero\n"
            "  (method (init) // method_0004\n"
            "\t\t    pToa x\n"
            "\t\t    pTos cel\n"
            "\t\t    ret\n"
            "  )\n"
            ")\n\n"
            "(instance differs  of Hero\n"
            "\t(properties\n\t\tx 1\n\t\ty 2\n\t\tview 3\n\t\tloop 4\n\t\tcel 6\n\t)\n"
            ")\n\n(return)");
}

// Nothing of one declaration's template reaches the next: an instance without a superclass,
// or with a class number past the class table, after one that loaded a template, is listed
// as if it stood alone (no properties section; its methods name no template's properties).
TEST_F(DeclarationFixture, TemplateOfOneDeclarationDoesNotReachTheNext) {
  vocab.classScripts = {2};
  PutHero(*this);
  Asm code;
  code.Mark("m").Op("pToa", {8}).Op("ret");
  ScriptBuilder s;
  s.Code(code);
  const uint16_t m = code.LabelOffset("m", 4);
  s.Object({"first", 0, 0, {1, 2, 3, 4, 6}, {}, {}});
  s.Object({"loner", 0, 0xFFFF, {1, 2, 3, 4, 7}, {}, {{kInit, m}}});
  s.Object({"again", 0, 0, {1, 2, 3, 4, 5}, {}, {}});
  s.Object({"stray", 0, 9, {1, 2, 3, 4, 8}, {}, {{kDoit, m}}});
  s.End();
  Put(s, 1);
  EXPECT_EQ(RunAndRead(1),
            "(script 1)\n\n"
            "(instance first  of Hero\n"
            "\t(properties\n\t\tx 1\n\t\ty 2\n\t\tview 3\n\t\tloop 4\n\t\tcel 6\n\t)\n"
            ")\n\n"
            "(instance loner \n"
            "  (method (init) // method_0004\n"
            "\t\t    pToa property[0]\n"
            "\t\t    ret\n"
            "  )\n"
            ")\n\n"
            "(instance again  of Hero\n"
            ")\n\n"
            "(instance stray  of \n"
            "  (method (doit) // method_0004\n"
            "\t\t// same code as method_0004 above\n"
            "  )\n"
            ")\n\n(return)");
  EXPECT_TRUE(result.messages.empty());
}

TEST_F(DeclarationFixture, InstanceWithMorePropertiesThanItsTemplateReadsZeroes) {
  vocab.classScripts = {2};
  ScriptBuilder base;
  base.Class({"Tiny", 0, 0xFFFF, {1}, {kX}, {}});  // V = 5: the template holds 5 entries
  base.End();
  Put(base, 2);
  ScriptBuilder s;
  s.Object({"big", 0, 0, {1, 0, 1, 2, 20, 0, 9}, {}, {}});
  s.End();
  Put(s, 1);
  const std::string listing = RunAndRead(1);
  // Entries 5 and 6 lie past the template: compared with 0 and named by selector 0.
  EXPECT_NE(listing.find("(instance big  of Tiny\n\t(properties\n\t\tx 1\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\t\tspecies 0\n\t\tspecies 9\n\t)\n)\n\n(return)"), std::string::npos) << listing;
}

// A class script that ends inside its class's template: the template's selectors are those
// whose words start inside the script, a word cut by the end reading its missing byte as 0.
TEST_F(DeclarationFixture, TemplateCutByTheEndOfItsClassScript) {
  vocab.classScripts = {2};
  ScriptBuilder tiny;
  // Two values, then the four fixed selector words, then the two selectors; the second
  // selector word's high byte is the one the cut takes.
  const uint16_t block = tiny.Class({"Tiny", 0, 0xFFFF, {1, 2}, {kX, 0x0100 | kView}, {}});
  const auto lastSelector = static_cast<uint16_t>(block + 4 + 16 + 2 * 2 + 8 + 2);
  tiny.End();
  ScriptBuilder s;
  s.Object({"big", 0, 0, {7, 8}, {}, {}});
  s.End();
  const struct {
    uint16_t dataEnd;
    const char* properties;
  } cases[] = {
      {lastSelector, "\t\tx 7\n\t\tspecies 8\n"},  // no word of it: the property is named as 0
      {static_cast<uint16_t>(lastSelector + 1), "\t\tx 7\n\t\tview 8\n"},  // its low byte: kView
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataEnd);
    GameDir game;
    Bytes cut = tiny.File();
    cut.resize(2 + c.dataEnd);
    game.Put("script.002", cut);
    game.Put("script.001", s.File());
    vocab.WriteTo(game);
    const RunResult r = test::Run(game.Path(), game.Path());
    EXPECT_EQ(r.outcome, roCompleted);
    // The class's name lay after the cut: it is empty.
    EXPECT_EQ(game.Read("001.sca"), "(script 1)\n\n(instance big  of \n\t(properties\n" + std::string(c.properties) +
                                        "\t)\n)\n\n(return)");
  }
}

TEST_F(DeclarationFixture, SuperclassFallbackNames) {
  const struct {
    const char* what;
    std::vector<uint16_t> classScripts;
    uint16_t superclass;
    const char* of;  // what follows " of "
    size_t warnings;
  } cases[] = {
      {"class script missing", {7}, 0, "class[7]", 4},
      {"no class-table entry", {}, 9, "", 0},
      {"class script has no block of that class", {3, 3}, 1, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameDir game;
    ScriptBuilder own;  // script 3: class 0 only
    own.Class({"Only", 0, 0xFFFF, {1}, {kX}, {}});
    own.End();
    game.Put("script.003", own.File());
    ScriptBuilder s;
    s.Object({"a", 0, c.superclass, {1}, {}, {}});
    s.Object({"b", 0, c.superclass, {2}, {}, {}});
    s.Class({"C", 5, c.superclass, {}, {}, {}});
    s.End();
    game.Put("script.001", s.File());
    VocabSet v = vocab;
    v.classScripts = c.classScripts;
    v.WriteTo(game);
    const RunResult r = test::Run(game.Path(), game.Path());
    const std::string of = c.of;
    EXPECT_EQ(r.outcome, roCompleted);
    EXPECT_EQ(game.Read("001.sca"), "(script 1)\n\n(instance a  of " + of + "\n)\n\n(instance b  of " +
                                        of + "\n)\n\n(class C of " + of + "\n)\n\n(return)");
    // The class table warns once; every declaration that needs the class warns again.
    const std::string warning =
        "** Warning: Unable to open file " + game.PathOf("script.007") + " for reading!";
    EXPECT_EQ(r.messages, std::vector<std::string>(c.warnings, warning));
  }
}

TEST_F(DeclarationFixture, WrongIdWordEndsTheListingButNotTheRun) {
  ScriptBuilder s;
  s.Strings({"kept"});
  s.Object({"ok", 0, 0xFFFF, {}, {}, {}});
  ObjectSpec bad{"bad", 0, 0xFFFF, {1}, {kX}, {}};
  bad.id = 0x1235;
  const uint16_t badBlock = s.Class(bad);
  s.Object({"after", 0, 0xFFFF, {}, {}, {}});
  s.Locals({1, 2});
  s.End();
  Put(s, 1);
  ScriptBuilder next;
  next.Strings({"next"});
  next.End();
  Put(next, 0);

  vocab.WriteTo(dir);
  TRunState state;
  std::vector<std::string> boxes;
  state.OnMessageBox = [&](const std::string& text) { boxes.push_back(text); };
  ::testing::internal::CaptureStderr();
  result = test::Run(state, dir.Path(), dir.Path());
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(err, Format("** Error at %04X: Class/Object ID not 0x1234!\n", badBlock + 4));
  EXPECT_EQ(boxes, std::vector<std::string>{"-"});
  EXPECT_EQ(result.outcome, roCompleted);
  EXPECT_TRUE(result.messages.empty());
  EXPECT_EQ(dir.Read("001.sca"), "(script 1)\n\n(string\n  string_0004 \"kept\"\n)\n\n(instance ok \n)\n\n");
  EXPECT_EQ(dir.Read("000.sca"), "(script 0)\n\n(string\n  string_0004 \"next\"\n)\n\n(return)");
}

TEST_F(DeclarationFixture, PropertiesStopAtTheEndOfTheData) {
  // A property count below 4 wraps round to nearly 65536: only the properties whose words
  // start inside the script data are listed, each once.
  vocab.classScripts = {1};
  ScriptBuilder s;
  const uint16_t cls = s.Class({"Odd", 0, 0xFFFF, {}, {}, {}});
  s.Patch(static_cast<uint16_t>(cls + 10), 3);  // V = 3: 65535 properties, selectors past the data
  const uint16_t obj = s.Object({"odd", 0, 0, {}, {}, {}});
  s.Patch(static_cast<uint16_t>(obj + 10), 0);  // V = 0: 65532 properties
  s.End();
  Put(s, 1);
  const std::string listing = RunAndRead(1);
  EXPECT_EQ(result.outcome, roCompleted);
  // The instance's values run from block offset 20 to the last word that starts in the data.
  const size_t inData = (s.Data().size() - (obj + 20u) + 1) / 2;
  EXPECT_EQ(listing.substr(0, listing.find("(instance")), "(script 1)\n\n(class Odd\n)\n\n");
  const std::string instance = listing.substr(listing.find("(instance"));
  EXPECT_EQ(instance.rfind("(instance odd  of Odd\n\t(properties\n", 0), 0u);
  size_t lines = 0;
  for (size_t at = instance.find("\n\t\t"); at != std::string::npos; at = instance.find("\n\t\t", at + 1))
    ++lines;
  EXPECT_EQ(lines, inData);
  EXPECT_EQ(listing.substr(listing.size() - 8), "(return)");
}

TEST_F(DeclarationFixture, MethodCountIsBoundedByTheScriptData) {
  // A method count of 0xFFFF would decode the same code tens of thousands of times; only
  // entries whose code offset lies inside the data are listed.
  Asm code;
  code.Op("push0").Op("ret");
  ScriptBuilder s;
  const uint16_t body = s.Code(code);
  const uint16_t cls = s.Class({"Many", 0, 0xFFFF, {}, {}, {{kInit, body}}});
  s.End();
  // The method table follows the four unread selector words; point its count at 0xFFFF.
  const uint16_t methodTable = static_cast<uint16_t>(cls + 4 + 16 + 8);
  s.Patch(methodTable, 0xFFFF);
  Put(s, 1);
  const std::string listing = RunAndRead(1);
  EXPECT_EQ(result.outcome, roCompleted);
  size_t methods = 0;
  for (size_t at = listing.find("(method "); at != std::string::npos; at = listing.find("(method ", at + 1))
    ++methods;
  EXPECT_EQ(methods, 0u) << "the 0xFFFF-entry table runs past the data at once";
  EXPECT_EQ(listing.substr(listing.size() - 8), "(return)");
}

TEST_F(DeclarationFixture, MethodWhoseCodeOffsetWordLiesPastTheDataIsNotListed) {
  Asm code;
  code.Op("push0").Op("ret");
  ScriptBuilder s;
  const uint16_t body = s.Code(code);
  const uint16_t cls = s.Class({"Cut", 0, 0xFFFF, {}, {}, {{kInit, body}}});
  // Count, one selector, the word between, then the code-offset word.
  const uint16_t offsetWord = static_cast<uint16_t>(cls + 4 + 16 + 8 + 6);
  const struct {
    uint16_t dataEnd;
    const char* methods;
  } cases[] = {
      {offsetWord, ""},  // the data ends right before the code-offset word
      {static_cast<uint16_t>(offsetWord + 1),  // its low byte is in; the high one reads 0
       "\t(method (init) // method_0004\n\t\t    push0\n\t\t    ret\n\t)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataEnd);
    GameDir game;
    Bytes file = s.File();
    file.resize(2 + c.dataEnd);
    game.Put("script.001", file);
    vocab.WriteTo(game);
    test::Run(game.Path(), game.Path());
    EXPECT_EQ(game.Read("001.sca"), "(script 1)\n\n(class \n" + std::string(c.methods) + ")\n\n");
  }
}

}  // namespace
}  // namespace vl::test
