// Instruction lines: every operand rule in both forms, with the names that the vocabulary,
// the routine table and the owner give them.
#include <string>
#include <vector>

#include "bytecode_fixture.hpp"

namespace vl::test {
namespace {

// Pins down the exact listing text of single instructions. Each row assembles its code at one
// fixed offset, Line formats it under the chosen owner, and the result is compared whole, tabs and
// line ends included. For a procedure the line is made twice, by the single-instruction formatter
// and by the routine loop, and both must agree. Names come from the vocabulary, routine table and
// superclass template held in the fixture, so a test changes those before it calls Line. The last
// test looks at the reference lists that formatting fills as a side effect.
enum class Owner { Procedure, Class, Instance, InstanceWithoutTemplate };

// The code stays unassembled here, because Absolute operands become relative only when Line places
// the code. The owner comes last with a default, so rows about procedures leave it out.
struct TextCase {
  const char* what;
  Asm code;
  std::string expected;
  Owner owner = Owner::Procedure;
};

// Equal to the code start set below, so small relative operands are easy to check: a two-byte jmp
// with -2 lands on 0x0102 - 2 = 0x0100, and a three-byte call with -3 lands there too.
constexpr uint16_t kAt = 0x0100;

struct InstructionTextTest : BytecodeFixture {
  TObjectRecord classRecord;
  // Its property list stays empty: an instance's property names must come from the superclass
  // template.
  TObjectRecord instanceRecord;

  void SetUp() override {
    BytecodeFixture::SetUp();
    Resize(0x0300);
    image.codeStart = 0x0100;
    // The end is exclusive: a call to 0x01FF is still a proc, while one to 0x0200 is shown as err.
    image.codeEnd = 0x0200;
    // Pairs of block start and method flag. Only a target listed with true reads as method;
    // 0x0150, which is in no entry, reads as proc just like 0x0160, which is listed with false.
    image.routines = {{0x0100, false}, {0x0140, true}, {0x0160, false}};
    classRecord.propertySelectors = {4, 5};  // x, y
  }

  // Returns the line for the case's code and overwrites whatever the previous case left at kAt.
  // For procedures it also closes the listing, so that has to be reopened on each call.
  std::string Line(const TextCase& c) {
    // The inner PutCode returns the offset just past the case's code. The ret goes there, so the
    // routine decoded below has an ending.
    PutCode(PutCode(kAt, c.code), Asm().Op("ret"));
    // Cases in a loop share one fixture. Without this, the template of an earlier instance case
    // would still name properties in the case that must have none.
    superclass.Clear();
    switch (c.owner) {
      case Owner::Procedure: {
        const std::string text = TextAt(kAt);
        // The routine loop writes the common lines from the bytes itself: it must give the
        // same line.
        StartListing();
        Procedure(kAt);
        // Only the beginning is compared, since the routine goes on to its ret. No label targets
        // are marked in this fixture, so no label line comes before the instruction.
        EXPECT_EQ(Listing().substr(0, text.size()), text) << "from the routine loop";
        return text;
      }
      case Owner::Class:
        // These are selectors other than the record's own: if a class were looked up here, offset
        // 8 would read species instead of x.
        superclass.propertySelectors = {0, 1};  // a class names its own properties
        return TextAt(kAt, &classRecord, false);
      case Owner::Instance:
        // Offset 8 is entry 0, selector 6, view; offset 12 is entry 2, selector 3, name. Offset 14
        // is entry 3, past the end, and falls back to property[3].
        superclass.propertySelectors = {6, 7, 3};  // view, loop, name
        return TextAt(kAt, &instanceRecord, true);
      case Owner::InstanceWithoutTemplate: return TextAt(kAt, &instanceRecord, true);
    }
    // Each enumerator returns above; this covers the path that the compiler may still see after
    // the switch.
    return {};
  }
};

// B builds the byte form and W the word form. A plain number is encoded as it stands, also as a
// relative distance, while Absolute gives the address to reach.
Asm B(const std::string& m, std::vector<testkit::Operand> ops = {}) { return Asm().Op(m, std::move(ops)); }
Asm W(const std::string& m, std::vector<testkit::Operand> ops = {}) { return Asm().W(m, std::move(ops)); }

TEST_F(InstructionTextTest, EveryOperandRule) {
  // The opening parenthesis stays unclosed because the rows end differently: link 8 closes on a
  // line of its own, and from 11 on the rest is a count, n - 10, so 300 gives temps[290].
  const std::string kTemps8 = "(var temp0, temp1, temp2, temp3, temp4, temp5, temp6, temp7";
  // Property operands are byte offsets. A few even ones from -12 to 6 have fixed names whatever
  // the owner; the others become (offset - 8) / 2, rounded down. So 11 gives 1, 7 gives -1, -8 has
  // no fixed name and gives -8, and -32768 gives -16388. The index is then looked up in the
  // owner's names, and is printed as a number when there is none.
  const std::vector<TextCase> cases = {
      {"okNone", B("bnot"), "\t\t    bnot\n"},
      {"okNone word form", W("pushSelf"), "\t\t    pushSelf\n"},
      {"empty mnemonic 0x4C", Asm().Raw({0x4C}), "\t\t    \n"},
      {"empty mnemonic 0x4D", Asm().Raw({0x4D}), "\t\t    \n"},
      {"empty mnemonic 0x7F", Asm().Raw({0x7F}), "\t\t    \n"},

      {"bt forward", B("bt", {Absolute{0x0110}}), "\t\t    bt code_0110\n"},
      {"bnt backward, word", W("bnt", {Absolute{0x00F0}}), "\t\t    bnt code_00F0\n"},
      {"jmp above 0x7FFF, word", W("jmp", {Absolute{0xF000}}), "\t\t    jmp code_F000\n"},
      {"jmp to itself", B("jmp", {-2}), "\t\t    jmp code_0100\n"},

      {"ldi named", B("ldi", {5}), "\t\t    ldi 5 // $5 y\n"},
      {"pushi last selector", W("pushi", {7}), "\t\t    pushi 7 // $7 loop\n"},
      {"pushi selector count", W("pushi", {8}), "\t\t    pushi 8 // $8 \n"},
      {"pushi 0xFFFF", W("pushi", {0xFFFF}), "\t\t    pushi 65535 // $FFFF \n"},
      {"ldi 0xFF unsigned", B("ldi", {0xFF}), "\t\t    ldi 255 // $FF \n"},
      {"&rest", B("&rest", {1}), "\t\t    &rest 1 // $1 superClass\n"},
      {"&rest word", W("&rest", {0x100}), "\t\t    &rest 256 // $100 \n"},

      {"link 0", B("link", {0}), "\t\t(var)\n"},
      {"link 1", B("link", {1}), "\t\t(var temp0)\n"},
      {"link 8", B("link", {8}), "\t\t" + kTemps8 + "\n\t\t    )\n"},
      {"link 11", B("link", {11}), "\t\t" + kTemps8 + ",\n\t\t     temp8, temp9, temp10 temps[1])\n"},
      {"link 12", B("link", {12}), "\t\t" + kTemps8 + ",\n\t\t     temp8, temp9, temp10, temps[2])\n"},
      {"link 300, word", W("link", {300}),
       "\t\t" + kTemps8 + ",\n\t\t     temp8, temp9, temp10, temps[290])\n"},

      {"call procedure", B("call", {Absolute{0x0150}, 2}), "\t\t    call proc_0150 2\n"},
      {"call code start", B("call", {-3, 0}), "\t\t    call proc_0100 0\n"},
      {"call block start, no method", W("call", {Absolute{0x0160}, 1}), "\t\t    call proc_0160 1\n"},
      {"call method", W("call", {Absolute{0x0140}, 1}), "\t\t    call method_0140 1\n"},
      {"call below code", W("call", {Absolute{0x0050}, 0}), "\t\t    call err_0050 0\n"},
      {"call at code end", W("call", {Absolute{0x0200}, 255}), "\t\t    call err_0200 255\n"},
      {"call last code byte", W("call", {Absolute{0x01FF}, 3}), "\t\t    call proc_01FF 3\n"},

      {"callk named", B("callk", {1, 2}), "\t\t    callk UnLoad 2\n\n"},
      {"callk named, word", W("callk", {2, 0}), "\t\t    callk DrawPic 0\n\n"},
      {"callk unnamed", B("callk", {3, 4}), "\t\t    callk Kernel[3] 4\n\n"},
      {"callk unnamed, word", W("callk", {259, 4}), "\t\t    callk kernel[259] 4\n\n"},

      {"callb", B("callb", {5, 2}), "\t\t    callb public_000_0005 2\n"},
      {"callb word", W("callb", {0x1234, 6}), "\t\t    callb public_000_1234 6\n"},
      {"calle", B("calle", {3, 1, 4}), "\t\t    calle 3 public_003_0001 4\n"},
      {"calle word", W("calle", {999, 2, 0}), "\t\t    calle 999 public_999_0002 0\n"},
      {"calle word, wide", W("calle", {1000, 255, 1}), "\t\t    calle 1000 public_1000_00FF 1\n"},

      {"ret", B("ret"), "\t\t    ret\n"},
      {"ret word", W("ret"), "\t\t    ret\n"},
      {"send", B("send", {4}), "\t\t    send 4\n\n"},
      {"send word form reads one byte", Asm().W("send", {6}).Op("push1"), "\t\t    send 6\n\n"},
      {"self word form", W("self", {2}), "\t\t    self 2\n\n"},

      {"class named", B("class", {0}), "\t\t    class Obj\n"},
      {"class without a name", B("class", {1}), "\t\t    class $1\n"},
      {"class outside the table", W("class", {0x1FF}), "\t\t    class $1FF\n"},
      {"super named", B("super", {2, 4}), "\t\t    super Actor 4\n"},
      {"super without a name", W("super", {0xAB, 0}), "\t\t    super $AB 0\n"},

      {"lea", B("lea", {2, 5}), "\t\t    lea varLOCAL 05\n"},
      {"lea word, high type byte ignored", W("lea", {0x0116, 123}), "\t\t    lea varPARAMA 0123\n"},
      {"lea unlisted type bits", B("lea", {0x08, 200}), "\t\t    lea varGLOBAL 200\n"},
      {"lea word, wide index", W("lea", {0x14, 65535}), "\t\t    lea varTEMPA 65535\n"},

      {"objectType", B("pToa", {-12}), "\t\t    pToa objectType\n"},
      {"objectSize", W("aTop", {-10}), "\t\t    aTop objectSize\n"},
      {"objectLocal", B("pTos", {-6}), "\t\t    pTos objectLocal\n"},
      {"objectFunctionArea", B("sTop", {-4}), "\t\t    sTop objectFunctionArea\n"},
      {"objectTotalProperties", B("ipToa", {-2}), "\t\t    ipToa objectTotalProperties\n"},
      {"objectSpecies", B("dpToa", {0}), "\t\t    dpToa objectSpecies\n"},
      {"objectSuperclass", B("ipTos", {2}), "\t\t    ipTos objectSuperclass\n"},
      {"objectInfo", B("dpTos", {4}), "\t\t    dpTos objectInfo\n"},
      {"objectName", W("pToa", {6}), "\t\t    pToa objectName\n"},
      {"procedure property 0", B("pToa", {8}), "\t\t    pToa property[0]\n"},
      {"procedure odd offset", B("pToa", {7}), "\t\t    pToa property[-1]\n"},
      {"procedure unnamed header", B("pToa", {-8}), "\t\t    pToa property[-8]\n"},
      {"procedure far negative", W("pToa", {-32768}), "\t\t    pToa property[-16388]\n"},
      {"procedure far positive", W("pToa", {0x7FFE}), "\t\t    pToa property[16379]\n"},
      {"class property 0", B("pTos", {8}), "\t\t    pTos x\n", Owner::Class},
      {"class property 1", W("pTos", {11}), "\t\t    pTos y\n", Owner::Class},
      {"class property past table", B("pTos", {12}), "\t\t    pTos property[2]\n", Owner::Class},
      {"class negative property", B("pTos", {7}), "\t\t    pTos property[-1]\n", Owner::Class},
      {"class fixed name", B("pTos", {-12}), "\t\t    pTos objectType\n", Owner::Class},
      {"instance property 0", B("pToa", {8}), "\t\t    pToa view\n", Owner::Instance},
      {"instance property 2", B("pToa", {12}), "\t\t    pToa name\n", Owner::Instance},
      {"instance past template", B("pToa", {14}), "\t\t    pToa property[3]\n", Owner::Instance},
      {"instance without template", B("pToa", {8}), "\t\t    pToa property[0]\n",
       Owner::InstanceWithoutTemplate},

      {"lofsa unnamed", B("lofsa", {Absolute{0x0150}}), "\t\t    lofsa code_0150\n"},
      {"lofss unnamed, word", W("lofss", {Absolute{0x8000}}), "\t\t    lofss code_8000\n"},

      {"global", B("lag", {5}), "\t\t    lag global_0005 \n"},
      {"local", B("lal", {3}), "\t\t    lal local_0003 \n"},
      {"temporary", W("lat", {2}), "\t\t    lat temp2 \n"},
      {"parameter count", B("lap", {0}), "\t\t    lap paramTotal \n"},
      {"parameter", W("lap", {2}), "\t\t    lap param2 \n"},
      {"indexed global, word", W("lsgi", {0x1234}), "\t\t    lsgi global_1234 \n"},
      {"store local, word", W("sal", {0xFFFF}), "\t\t    sal local_FFFF \n"},
      {"increment parameter", B("+sp", {1}), "\t\t    +sp param1 \n"},
      {"decrement temporary", B("-sti", {255}), "\t\t    -sti temp255 \n"},
      {"last opcode, paramTotal", W("-spi", {0}), "\t\t    -spi paramTotal \n"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Trailing spaces count: a value without a selector name and each variable operand end in a
    // space before the line break.
    EXPECT_EQ(Line(c), c.expected);
  }
}

TEST_F(InstructionTextTest, NamesLongerThanALinesRoomAreWrittenWhole) {
  // Names of 48 bytes fit the room a line is written in; longer ones take another way.
  const std::string fits(48, 'f'), longer(49, 'L');
  // The slots replaced here are the operands of the rows below. Those rows have no owner, so Line
  // checks both ways of writing for each length.
  vocab.selectors[1] = fits;
  vocab.selectors[2] = longer;
  vocab.kernels[0] = fits;
  vocab.kernels[1] = longer;
  const std::vector<TextCase> cases = {
      {"selector that fits", B("pushi", {1}), "\t\t    pushi 1 // $1 " + fits + "\n"},
      {"longer selector", W("pushi", {2}), "\t\t    pushi 2 // $2 " + longer + "\n"},
      {"kernel that fits", B("callk", {0, 2}), "\t\t    callk " + fits + " 2\n\n"},
      {"longer kernel", W("callk", {1, 255}), "\t\t    callk " + longer + " 255\n\n"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Line(c), c.expected);
  }
}

TEST(VariableTypeNames, OnlyBits0x16Count) {
  // Ordered by the index computed below: bits 0x06 choose the column and bit 0x10 the second row.
  static const char* const kNames[8] = {"varGLOBAL",  "varLOCAL",  "varTEMP",  "varPARAM",
                                        "varGLOBALA", "varLOCALA", "varTEMPA", "varPARAMA"};
  for (unsigned type = 0; type < 256; ++type) {
    // Type 0x14 gives 4 | 2 = 6, varTEMPA. Type 0x08 gives 0, varGLOBAL, and 0x17 gives the same 7
    // as 0x16, since bit 0 is dropped.
    const unsigned index = ((type & 0x10) >> 2) | ((type & 0x06) >> 1);
    EXPECT_STREQ(VariableTypeName(static_cast<uint8_t>(type)), kNames[index]) << type;
  }
}

// Value operands of the earliest generation: the selector count test uses the number as it
// stands, the name lookup halves it.
TEST_F(InstructionTextTest, EarlyGenerationSelectorNames) {
  vocab.halvesSelectors = true;
  // 6 is below the count of 8, and half of it, 3, is name.
  EXPECT_EQ(Line({"", B("pushi", {6}), ""}), "\t\t    pushi 6 // $6 name\n");
  // 10 fails the count test before it is halved, so no name appears although entry 5 exists.
  EXPECT_EQ(Line({"", B("pushi", {10}), ""}), "\t\t    pushi 10 // $A \n");
}

// Variable operands record what they refer to: locals as byte offsets in the script,
// globals by number; script 0's locals are globals.
TEST_F(InstructionTextTest, VariableReferencesAreRecorded) {
  image.locals = {0x0220, 0x0240};
  // Called for what it records, so the text is dropped. Local 3 becomes 3 * 2 + 0x0220 = 0x0226.
  Line({"", B("lal", {3}), ""});
  Line({"", W("+sli", {0x7FFF}), ""});  // 0x7FFF * 2 + 0x0220 wraps to 0x021E
  Line({"", B("lag", {5}), ""});
  Line({"", B("lat", {7}), ""});
  Line({"", B("lap", {9}), ""});
  EXPECT_TRUE(refs.local.Test(0x0226));
  // The wrapped offset is recorded even though it lies below the start of the locals range.
  EXPECT_TRUE(refs.local.Test(0x021E));
  EXPECT_TRUE(refs.global.Test(5));
  // The bare variable number must not appear in either list in place of the offset.
  EXPECT_FALSE(refs.local.Test(3));
  EXPECT_FALSE(refs.global.Test(3));
  // Temporaries and parameters leave no mark, neither by number nor, for temp 7, as the offset 14
  // bytes into the locals.
  EXPECT_FALSE(refs.global.Test(7));
  EXPECT_FALSE(refs.global.Test(9));
  EXPECT_FALSE(refs.local.Test(static_cast<uint16_t>(0x0220 + 14)));

  // The lists still hold the earlier marks, so this part uses number 4, which nothing above has
  // touched.
  image.scriptNumber = 0;
  EXPECT_EQ(Line({"", B("sal", {4}), ""}), "\t\t    sal global_0004 \n");
  EXPECT_TRUE(refs.global.Test(4));
  // 0x0228 is where local 4 would be, 4 * 2 + 0x0220; in script 0 only the global number may be
  // marked.
  EXPECT_FALSE(refs.local.Test(0x0228));
}

}  // namespace
}  // namespace vl::test
