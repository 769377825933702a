// Decoding whole routines: label lines, where a routine ends, what a method claims, and
// routines cut off by the end of the script data.
#include "bytecode_fixture.hpp"

namespace vl::test {
namespace {

constexpr uint16_t kCode = 0x0100;
constexpr uint16_t kCodeEnd = 0x0300;

struct RoutineTest : BytecodeFixture {
  void SetUp() override {
    BytecodeFixture::SetUp();
    Resize(0x0400);
  }
  // Places one routine at the start of the code block and scans the block.
  void Load(const Asm& code) {
    PutCode(kCode, code);
    AddCodeBlock(kCode, kCodeEnd);
  }
};

TEST_F(RoutineTest, LabelLinesPrecedeTheirInstructions) {
  Load(Asm()
           .Mark("top").Op("bnt", {Label{"next"}})
           .Op("ret")
           .Mark("next").Op("push0")
           .Op("jmp", {Label{"top"}})
           .Op("ret")
           .Op("push1"));
  Procedure(kCode);
  EXPECT_EQ(image.decodePosition, 0x0107);
  EXPECT_EQ(Listing(),
            "  code_0100:\n\t\t    bnt code_0103\n"
            "\t\t    ret\n"
            "  code_0103:\n\t\t    push0\n"
            "\t\t    jmp code_0100\n"
            "\t\t    ret\n");
}

// The routine ends at the first ret after which no forward branch target lies; "end" marks
// where decoding must stop.
TEST_F(RoutineTest, EndRule) {
  struct Case {
    const char* what;
    Asm code;
  };
  const Case cases[] = {
      {"first ret", Asm().Op("push0").Op("ret").Mark("end").Op("push1").Op("ret")},
      {"forward branch past the first ret",
       Asm().Op("bt", {Label{"far"}}).Op("ret").Op("push0").Op("ret").Mark("far").Op("ret")
           .Mark("end").Op("ret")},
      {"branch to the offset right after a ret",
       Asm().Op("bt", {Label{"after"}}).Op("ret").Mark("after").Op("ret").Mark("end").Op("push1")},
      {"the farthest of several branches counts",
       Asm().W("bt", {Label{"far"}}).Op("bnt", {Label{"near"}}).Op("ret").Mark("near").Op("ret")
           .Op("push0").Mark("far").Op("ret").Mark("end").Op("ret")},
      {"target at code end",
       Asm().W("bt", {Absolute{kCodeEnd}}).Op("ret").Mark("end").Op("ret")},
      {"target past code end",
       Asm().W("jmp", {Absolute{0xFF00}}).Op("ret").Mark("end").Op("ret")},
      {"backward branch",
       Asm().Mark("top").Op("push0").Op("bt", {Label{"top"}}).Op("ret").Mark("end").Op("ret")},
      {"call and lofsa targets do not count",
       Asm().Op("call", {Label{"later"}, 0}).Op("lofsa", {Label{"later"}}).Op("lofss", {Label{"later"}})
           .Op("ret").Mark("end").Op("push0").Mark("later").Op("ret")},
      {"ret in the word form", Asm().W("ret").Mark("end").Op("ret")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    image.Reset();
    Resize(0x0400);
    Load(c.code);
    Procedure(kCode);
    EXPECT_EQ(image.decodePosition, c.code.LabelOffset("end", kCode));
  }
}

TEST_F(RoutineTest, MethodsAreMarkedAndClaimTheirBytes) {
  const Asm code = Asm()
                       .Op("call", {Label{"method"}, 0}).Op("ret")
                       .Mark("method").Op("push0").Op("ret");
  Load(code);
  const uint16_t method = code.LabelOffset("method", kCode);
  // Two entries name the method's start: only the first is marked.
  image.routines = {{kCode, false}, {method, false}, {method, false}};
  TObjectRecord owner;
  owner.methodOffsets = {kCode, method};

  Procedure(kCode);  // before the method: a procedure call
  DisassembleRoutine(ctx, 1, &owner, false);
  EXPECT_EQ(image.decodePosition, method + 2);
  Procedure(kCode);  // after it: a method call
  EXPECT_EQ(image.decodePosition, kCode + 4);

  EXPECT_FALSE(image.routines[0].isMethod);
  EXPECT_TRUE(image.routines[1].isMethod);
  EXPECT_FALSE(image.routines[2].isMethod);
  // The method's bytes and the offset after them; procedures claim nothing.
  for (uint16_t o = kCode; o < kCode + 0x10; ++o)
    EXPECT_EQ(image.codeMap.Test(o), o >= method && o <= method + 2) << std::hex << o;

  const std::string listing = Listing();
  const std::string first = "\t\t    call proc_0104 0\n";
  const std::string second = "\t\t    call method_0104 0\n";
  ASSERT_NE(listing.find(first), std::string::npos);
  ASSERT_NE(listing.find(second), std::string::npos);
  EXPECT_LT(listing.find(first), listing.find(second));
}

TEST_F(RoutineTest, InstanceMethodStartsAtItsOffset) {
  Load(Asm().Op("push0").Op("ret").Mark("m").Op("pToa", {8}).Op("ret"));
  superclass.propertySelectors = {5};
  TObjectRecord owner;
  owner.methodOffsets = {0x0102};
  DisassembleRoutine(ctx, 0, &owner, true);
  EXPECT_EQ(image.decodePosition, 0x0105);
  EXPECT_EQ(Listing(), "\t\t    pToa y\n\t\t    ret\n");
}

// The end of the script data ends a routine: an instruction cut off there shows its missing
// bytes as 0 and is the routine's last, and the decode position stays at the data end.
TEST_F(RoutineTest, DataEndEndsTheRoutine) {
  struct Case {
    const char* what;
    testkit::Bytes tail;  // the last bytes of the data, from 0x0100 on
    std::string listing;
  };
  const Case cases[] = {
      {"no ret", {0x76, 0x78}, "\t\t    push0\n\t\t    push1\n"},
      {"ldi cut after its low byte", {0x76, 0x34, 0x05}, "\t\t    push0\n\t\t    ldi 5 // $5 y\n"},
      {"calle cut after its instruction byte", {0x46}, "\t\t    calle 0 public_000_0000 0\n"},
      {"forward branch cut off", {0x2E, 0x10}, "\t\t    bt code_0113\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    image.Reset();
    image.data.clear();
    Put(kCode, c.tail);
    image.codeStart = kCode;
    image.codeEnd = kCodeEnd;
    StartListing();
    TObjectRecord owner;
    owner.methodOffsets = {kCode};
    image.codeMap.ClearAll();
    DisassembleRoutine(ctx, 0, &owner, false);
    EXPECT_EQ(image.decodePosition, image.dataSize);
    EXPECT_TRUE(image.codeMap.Test(image.dataSize));
    EXPECT_FALSE(image.codeMap.Test(image.dataSize + 1));
    EXPECT_EQ(Listing(), c.listing);
  }
}

// At the top of the 16-bit offsets the decode position and the claimed bits stop at 0xFFFF.
TEST_F(RoutineTest, NoWrapAtTheLastOffset) {
  Resize(0xFFFF);
  Put(0xFFFB, {0x76, 0x78, 0x32, 0x00});  // push0, push1, jmp (word form) cut off
  image.codeStart = 0xFFF0;
  image.codeEnd = 0xFFFF;
  image.codeMap.ClearAll();
  TObjectRecord owner;
  owner.methodOffsets = {0xFFFB};
  DisassembleRoutine(ctx, 0, &owner, false);
  EXPECT_EQ(image.decodePosition, 0xFFFF);
  EXPECT_TRUE(image.codeMap.Test(0xFFFB));
  EXPECT_TRUE(image.codeMap.Test(0xFFFF));
  EXPECT_FALSE(image.codeMap.Test(0x0000));
  EXPECT_FALSE(image.codeMap.Test(0xFFFA));
  EXPECT_EQ(Listing(), "\t\t    push0\n\t\t    push1\n\t\t    jmp code_0000\n");
}

// In a script above 32 KB, targets above 0x7FFF print in four digits and count as forward
// targets, also when the relative offset that reaches them is negative.
TEST_F(RoutineTest, TargetsAbove0x7FFF) {
  Resize(0x9000);
  PutCode(0x0100, Asm().W("bt", {Absolute{0x8800}}).Op("ret"));
  PutCode(0x7FF0, Asm().W("jmp", {Absolute{0x8010}}).Op("ret"));
  PutCode(0x8010, Asm().W("call", {Absolute{0x8020}, 0}).Op("ret"));
  PutCode(0x8800, Asm().Op("ret").Op("ret"));
  AddCodeBlock(0x0100, 0x8F00);

  Procedure(0x7FF0);
  EXPECT_EQ(image.decodePosition, 0x8015);
  const std::string high = Listing();
  EXPECT_EQ(high.rfind("\t\t    jmp code_8010\n\t\t    ret\n\t\t    bnot\n", 0), 0u);
  const std::string highTail = "  code_8010:\n\t\t    call proc_8020 0\n\t\t    ret\n";
  EXPECT_EQ(high.find(highTail), high.size() - highTail.size());

  StartListing();
  Procedure(0x0100);
  EXPECT_EQ(image.decodePosition, 0x8801);
  const std::string low = Listing();
  EXPECT_EQ(low.substr(0, 19), "\t\t    bt code_8800\n");
  const std::string tail = "  code_8800:\n\t\t    ret\n";
  EXPECT_EQ(low.substr(low.size() - tail.size()), tail);
}

}  // namespace
}  // namespace vl::test
