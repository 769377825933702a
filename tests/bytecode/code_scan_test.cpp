// The first pass's scan of code blocks: label targets and the routine table.
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bytecode_fixture.hpp"

namespace vl::test {
namespace {

struct CodeScanTest : BytecodeFixture {
  void SetUp() override {
    BytecodeFixture::SetUp();
    Resize(0x0400);
  }
  std::set<uint16_t> Labels() const {
    std::set<uint16_t> labels;
    for (uint32_t o = 0; o < 0x10000; ++o)
      if (image.labelMap.Test(static_cast<uint16_t>(o))) labels.insert(static_cast<uint16_t>(o));
    return labels;
  }
};

TEST_F(CodeScanTest, BranchAndAddressTargets) {
  struct Case {
    const char* what;
    Asm code;
    std::set<uint16_t> labels;
  };
  const Case cases[] = {
      {"jmp byte form, R = 5", Asm().Op("jmp", {5}), {0x0107}},
      {"jmp word form, R = -3", Asm().W("jmp", {-3}), {0x0100}},
      {"bt and bnt", Asm().Op("bt", {-128}).W("bnt", {0x7FFF}), {0x0082, 0x8104}},
      {"lofsa into the strings block", Asm().W("lofsa", {Absolute{0x0300}}), {0x0300}},
      {"lofss wrapping below 0", Asm().W("lofss", {-0x0200}), {0xFF03}},
      {"a ret does not stop the walk", Asm().Op("ret").Op("jmp", {0}), {0x0103}},
      {"call before code start is not marked", Asm().W("call", {Absolute{0x00FF}, 0}), {}},
      {"call at code end is not marked", Asm().W("call", {Absolute{0x0200}, 0}), {}},
      {"calls into the block",
       Asm().W("call", {Absolute{0x01FF}, 0}).Op("call", {-7, 0}), {0x01FF, 0x0100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    image.labelMap.ClearAll();
    image.codeStart = 0x0100;
    image.codeEnd = 0x0200;
    const uint16_t end = PutCode(0x0100, c.code);
    MarkLabelTargets(ctx, 0x0100, end);
    EXPECT_EQ(Labels(), c.labels);
  }
}

// Every opcode in both forms is stepped over by its own length: after each one a jmp with a
// distinct far target is only found when the walk stays in step. Zero relative operands
// aim branches, address loads and calls at that jmp.
TEST_F(CodeScanTest, WalkStepsOverEveryInstruction) {
  Asm code;
  std::set<std::string> aimed;
  for (unsigned b = 0; b < 256; ++b) {
    const unsigned op = b >> 1;
    const std::string name(OpcodeTable[op].name);
    const std::vector<uint8_t> instruction(InstructionLength(static_cast<uint8_t>(b)), 0);
    testkit::Bytes bytes = instruction;
    bytes[0] = static_cast<uint8_t>(b);
    code.Raw(bytes);
    const std::string label = "j" + std::to_string(b);
    code.Mark(label).W("jmp", {Absolute{static_cast<uint16_t>(0xC000 + b)}});
    if (op == opBt || op == opBnt || op == opJmp || op == opLofsa || op == opLofss || op == opCall)
      aimed.insert(label);
  }
  const uint16_t end = PutCode(0x0100, code);
  Resize(end);
  image.codeStart = 0x0100;
  image.codeEnd = end;
  MarkLabelTargets(ctx, 0x0100, end);

  std::set<uint16_t> expected;
  for (unsigned b = 0; b < 256; ++b) expected.insert(static_cast<uint16_t>(0xC000 + b));
  for (const std::string& label : aimed) expected.insert(code.LabelOffset(label, 0x0100));
  EXPECT_EQ(aimed.size(), 12u);
  EXPECT_EQ(Labels(), expected);
}

// A call is marked only into code met so far: the walker has set code end to the end of
// the block being scanned.
TEST_F(CodeScanTest, CallsIntoLaterBlocksAreNotMarked) {
  const Asm first = Asm().Mark("proc").Op("push0").W("call", {Absolute{0x0210}, 0}).Op("ret");
  const Asm second = Asm().Op("push1").W("call", {Absolute{0x0100}, 0}).Op("ret");
  AddCodeBlock(0x0100, PutCode(0x0100, first));
  AddCodeBlock(0x0200, PutCode(0x0200, second));
  EXPECT_EQ(Labels(), (std::set<uint16_t>{0x0100}));
  ASSERT_EQ(image.routines.size(), 2u);
  EXPECT_EQ(image.routines[0].start, 0x0100);
  EXPECT_EQ(image.routines[1].start, 0x0200);
  EXPECT_FALSE(image.routines[0].isMethod || image.routines[1].isMethod);

  // The procedure's listing begins with its label line.
  Procedure(0x0100);
  EXPECT_EQ(Listing().substr(0, 13), "  code_0100:\n");
}

// The instruction that a block ends inside is still examined, and the walk stops after it.
TEST_F(CodeScanTest, BlockEndingInsideAnInstruction) {
  const Asm code = Asm().Op("push0").W("jmp", {Absolute{0x0180}}).W("jmp", {Absolute{0x0190}});
  PutCode(0x0100, code);
  image.codeStart = 0x0100;
  image.codeEnd = 0x0102;
  MarkLabelTargets(ctx, 0x0100, 0x0102);
  EXPECT_EQ(Labels(), (std::set<uint16_t>{0x0180}));
}

// At the top of the offsets an instruction that straddles 0xFFFF ends the walk.
TEST_F(CodeScanTest, BlockAtTheLastOffsetEnds) {
  struct Case {
    const char* what;
    testkit::Bytes bytes;  // from 0xFFF8 on
    std::set<uint16_t> labels;
  };
  const Case cases[] = {
      {"word jmp straddling 0xFFFF", {0x76, 0x76, 0x76, 0x76, 0x76, 0x32, 0x05}, {0x0005}},
      {"calle straddling 0xFFFF", {0x76, 0x76, 0x76, 0x76, 0x76, 0x76, 0x46}, {}},
      {"last instruction ends at 0xFFFF", {0x76, 0x76, 0x76, 0x76, 0x33, 0x02, 0x76}, {0x0000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    image.Reset();
    Resize(0xFFFF);
    Put(0xFFF8, c.bytes);
    image.codeStart = 0xFFF8;
    image.codeEnd = 0xFFFF;
    MarkLabelTargets(ctx, 0xFFF8, 0xFFFF);
    EXPECT_EQ(Labels(), c.labels);
  }
}

// A long block is walked from its start and from its middle at once; the marks must be
// those of one walk from the start, whether the two walks meet at once, after a few
// instructions, or never (a stream of 2-byte branches whose operand byte is their own
// instruction byte reads the same from either parity).
TEST_F(CodeScanTest, SplitWalkMarksWhatOneWalkMarks) {
  uint8_t btByte = 0;
  for (unsigned op = 0; op < 128; ++op)
    if (std::string_view(OpcodeTable[op].name) == "bt") btByte = static_cast<uint8_t>(op * 2 + 1);
  std::mt19937 random(12345);
  struct Case {
    const char* what;
    testkit::Bytes bytes;
  };
  std::vector<Case> cases = {
      {"walks of opposite parity never meet", testkit::Bytes(1002, btByte)},
      {"walks meet at the middle", testkit::Bytes(1000, btByte)},
      {"shortest split block", testkit::Bytes(256, btByte)},
  };
  for (size_t size : {257u, 1000u, 4093u, 20000u}) {
    testkit::Bytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    cases.push_back({"random bytes", bytes});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ", " << c.bytes.size() << " bytes");
    image.Reset();
    Resize(0x8000);
    Put(0x0100, c.bytes);
    image.codeStart = 0x0100;
    image.codeEnd = 0x2000;
    const auto end = static_cast<uint16_t>(0x0100 + c.bytes.size());
    image.labelMap.ClearAll();
    code_scan_detail::MarkLabelTargetsInOneWalk(ctx, 0x0100, end);
    const std::set<uint16_t> expected = Labels();
    ASSERT_FALSE(expected.empty());
    image.labelMap.ClearAll();
    MarkLabelTargets(ctx, 0x0100, end);
    EXPECT_EQ(Labels(), expected);
  }
}

// The routine table keeps every block, beyond any fixed count.
TEST_F(CodeScanTest, RoutineTableKeepsEveryBlock) {
  image.codeStart = 0x0000;
  image.codeEnd = 0x0400;
  for (uint16_t i = 0; i < 300; ++i) RegisterCodeBlock(ctx, i);
  ASSERT_EQ(image.routines.size(), 300u);
  image.routines[299].isMethod = true;
  PutCode(0x0200, Asm().W("call", {Absolute{299}, 0}).W("call", {Absolute{0}, 0}));
  EXPECT_EQ(TextAt(0x0200), "\t\t    call method_012B 0\n");
  EXPECT_EQ(TextAt(0x0204), "\t\t    call proc_0000 0\n");
}

}  // namespace
}  // namespace vl::test
