// The opcode table: mnemonics, operand kinds and instruction lengths in both forms.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bytecode/decode.hpp"
#include "bytecode/opcodes.hpp"

namespace vl::test {
namespace {

TEST(OpcodeTable, MnemonicsInOpcodeOrder) {
  static const char* const kNames[128] = {
      "bnot", "add", "sub", "mul", "div", "mod", "shr", "shl",
      "xor", "and", "or", "neg", "not", "eq?", "ne?", "gt?",
      "ge?", "lt?", "le?", "ugt?", "uge?", "ult?", "ule?", "bt",
      "bnt", "jmp", "ldi", "push", "pushi", "toss", "dup", "link",
      "call", "callk", "callb", "calle", "ret", "send", "", "",
      "class", "", "self", "super", "&rest", "lea", "selfID", "",
      "pprev", "pToa", "aTop", "pTos", "sTop", "ipToa", "dpToa", "ipTos",
      "dpTos", "lofsa", "lofss", "push0", "push1", "push2", "pushSelf", "",
      "lag", "lal", "lat", "lap", "lsg", "lsl", "lst", "lsp",
      "lagi", "lali", "lati", "lapi", "lsgi", "lsli", "lsti", "lspi",
      "sag", "sal", "sat", "sap", "ssg", "ssl", "sst", "ssp",
      "sagi", "sali", "sati", "sapi", "ssgi", "ssli", "ssti", "sspi",
      "+ag", "+al", "+at", "+ap", "+sg", "+sl", "+st", "+sp",
      "+agi", "+ali", "+ati", "+api", "+sgi", "+sli", "+sti", "+spi",
      "-ag", "-al", "-at", "-ap", "-sg", "-sl", "-st", "-sp",
      "-agi", "-ali", "-ati", "-api", "-sgi", "-sli", "-sti", "-spi",
  };
  for (unsigned op = 0; op < 128; ++op)
    EXPECT_EQ(std::string(OpcodeTable[op].name), kNames[op]) << "opcode " << op;
}

TEST(OpcodeTable, OperandKinds) {
  std::set<unsigned> none;
  for (unsigned op = 0x00; op <= 0x16; ++op) none.insert(op);
  for (unsigned op : {0x1B, 0x1D, 0x1E, 0x26, 0x27, 0x29, 0x2E, 0x2F, 0x30}) none.insert(op);
  for (unsigned op = 0x3B; op <= 0x3F; ++op) none.insert(op);
  ASSERT_EQ(none.size(), 37u);
  for (unsigned op = 0; op < 128; ++op) {
    const TOperandKind expected = op == 0x2C ? okValue : none.count(op) ? okNone : okSpecial;
    EXPECT_EQ(OpcodeTable[op].kind, expected) << "opcode " << op;
    if (std::string(OpcodeTable[op].name).empty()) {
      EXPECT_EQ(OpcodeTable[op].kind, okNone);
    }
  }
}

// Lengths from the one operand description, as the scanner and the decoder see them.
TEST(OpcodeTable, InstructionLengthsPerForm) {
  struct Case {
    const char* what;
    uint8_t opcode;
    unsigned byteForm, wordForm;
  };
  static const Case kCases[] = {
      {"bnot", 0x00, 1, 1},  {"push", 0x1B, 1, 1},   {"empty 0x26", 0x26, 1, 1},
      {"selfID", 0x2E, 1, 1}, {"pprev", 0x30, 1, 1}, {"pushSelf", 0x3E, 1, 1},
      {"bt", 0x17, 2, 3},    {"jmp", 0x19, 2, 3},    {"ldi", 0x1A, 2, 3},
      {"pushi", 0x1C, 2, 3}, {"link", 0x1F, 2, 3},   {"call", 0x20, 3, 4},
      {"callk", 0x21, 3, 4}, {"callb", 0x22, 3, 4},  {"calle", 0x23, 4, 6},
      {"ret", 0x24, 1, 1},   {"send", 0x25, 2, 2},   {"class", 0x28, 2, 3},
      {"self", 0x2A, 2, 2},  {"super", 0x2B, 3, 4},  {"&rest", 0x2C, 2, 3},
      {"lea", 0x2D, 3, 5},   {"pToa", 0x31, 2, 3},   {"dpTos", 0x38, 2, 3},
      {"lofsa", 0x39, 2, 3}, {"lofss", 0x3A, 2, 3},  {"lag", 0x40, 2, 3},
      {"-spi", 0x7F, 2, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(InstructionLength(static_cast<uint8_t>(c.opcode * 2 + 1)), c.byteForm);
    EXPECT_EQ(InstructionLength(static_cast<uint8_t>(c.opcode * 2)), c.wordForm);
  }
  // The decoder reads exactly as many bytes as the scanner steps over, and reads the same
  // operands whether the data ends with the instruction (each byte read on its own) or goes
  // on past it (all bytes after the instruction byte read at once).
  for (unsigned b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    uint8_t bytes[16] = {static_cast<uint8_t>(b), 0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8};
    const unsigned length = InstructionLength(static_cast<uint8_t>(b));
    const TInstruction exact = DecodeInstruction(TByteView(bytes, length), 0);
    const TInstruction within = DecodeInstruction(TByteView(bytes, sizeof bytes), 0);
    EXPECT_EQ(exact.length, length);
    EXPECT_EQ(exact.opcode, b >> 1);
    EXPECT_EQ(exact.byteForm, (b & 1) != 0);
    EXPECT_FALSE(exact.truncated);
    EXPECT_EQ(exact.operands, within.operands);
  }
}

// Signed operands take their sign from the form: 8 bits in the byte form, 16 in the word form.
TEST(OpcodeTable, OperandSignedness) {
  const struct {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> operands;
  } kTable[] = {
      {{0x33, 0xFE}, {-2}},                    // jmp byte form
      {{0x32, 0xFE, 0xFF}, {-2}},              // jmp word form
      {{0x39, 0xFE}, {254}},                   // pushi byte form: unsigned
      {{0x38, 0xFF, 0xFF}, {65535}},           // pushi word form: unsigned
      {{0x41, 0xFF, 0xFF}, {-1, 255}},         // call byte form: R signed, frame unsigned
      {{0x43, 0xFF, 0xFF}, {255, 255}},        // callk byte form
      {{0x46, 0xE7, 0x03, 0x05, 0x00, 0x04}, {999, 5, 4}},  // calle word form: two words, a byte
      {{0x46, 0x02, 0x01, 0x05, 0x01, 0x0E}, {258, 261, 14}},  // an export above 255
      {{0x47, 0xFF, 0xFE, 0x0E}, {255, 254, 14}},           // calle byte form: three bytes
      {{0x4A, 0xFF}, {255}},                   // send word form: one byte
      {{0x5A, 0x16, 0x01, 0x34, 0x12}, {0x116, 0x1234}},  // lea word form
      {{0x63, 0xF4}, {-12}},                   // pToa byte form
      {{0x62, 0x00, 0x80}, {-32768}},          // pToa word form
  };
  for (const auto& c : kTable) {
    const TInstruction ins = DecodeInstruction(TByteView(c.bytes), 0);
    SCOPED_TRACE(OpcodeTable[ins.opcode].name);
    ASSERT_EQ(ins.operandCount, c.operands.size());
    for (size_t i = 0; i < c.operands.size(); ++i) EXPECT_EQ(ins.operands[i], c.operands[i]);
    EXPECT_EQ(ins.length, c.bytes.size());
  }
}

// An instruction cut off by the end of the data reads its missing bytes as 0.
TEST(OpcodeTable, TruncatedInstructionReadsZeros) {
  const uint8_t bytes[] = {0x00, 0x46, 0x34, 0x12, 0x05};  // calle word form at 1, its frame cut
  const TInstruction ins = DecodeInstruction(TByteView(bytes, sizeof bytes), 1);
  EXPECT_TRUE(ins.truncated);
  EXPECT_EQ(ins.length, 6);
  EXPECT_EQ(ins.operands[0], 0x1234);
  EXPECT_EQ(ins.operands[1], 5);
  EXPECT_EQ(ins.operands[2], 0);
  // Past the data entirely: a zero byte.
  EXPECT_TRUE(DecodeInstruction(TByteView(bytes, sizeof bytes), 5).truncated);
  EXPECT_FALSE(DecodeInstruction(TByteView(bytes, sizeof bytes), 0).truncated);
}

}  // namespace
}  // namespace vl::test

namespace vl::test {
namespace {

// "2.000.000+": the frame operand of call, callk, callb, calle, send, self and super is two
// bytes in both forms; every other instruction byte is laid out as before.
TEST(WideFrameLayouts, OnlyTheSevenFrameOperandsGrowToAWord) {
  const std::set<uint8_t> frames = {opCall, opCallk, opCallb, opCalle, opSend, opSelf, opSuper};
  for (unsigned b = 0; b < 256; ++b) {
    const TInstructionLayout& narrow = InstructionLayouts[b];
    const TInstructionLayout& wide = WideFrameLayouts[b];
    const uint8_t opcode = OpcodeOf(static_cast<uint8_t>(b));
    if (!frames.count(opcode)) {
      EXPECT_EQ(wide.length, narrow.length) << b;
      for (size_t i = 0; i < 3; ++i) EXPECT_EQ(wide.operands[i].mask, narrow.operands[i].mask) << b << " " << i;
      continue;
    }
    EXPECT_EQ(wide.length, narrow.length + 1) << b;
    const size_t frame = narrow.operandCount - 1u;  // the last operand
    EXPECT_EQ(narrow.operands[frame].mask, 0xFF) << b;
    EXPECT_EQ(wide.operands[frame].mask, 0xFFFF) << b;
    EXPECT_EQ(wide.operands[frame].signBit, 0) << b;
  }
  EXPECT_EQ(WideFrameLayouts[opCalle << 1].length, kLongestWideInstructionLength) << "calle's word form";
}

// A frame of 256 (low byte 0) in both forms of callk, and a send's frame as a word.
TEST(WideFrameLayouts, DecodeAFrameOf256) {
  const uint8_t bytes[] = {0x43, 0x03, 0x00, 0x01, 0x42, 0x34, 0x12, 0x00, 0x01, 0x4B, 0x04, 0x00};
  const TByteView code(bytes, sizeof bytes);
  const TInstruction byteForm = DecodeInstruction(code, 0, WideFrameLayouts);
  EXPECT_EQ(byteForm.length, 4);
  EXPECT_EQ(byteForm.operands[0], 3);
  EXPECT_EQ(byteForm.operands[1], 256);
  const TInstruction wordForm = DecodeInstruction(code, 4, WideFrameLayouts);
  EXPECT_EQ(wordForm.length, 5);
  EXPECT_EQ(wordForm.operands[0], 0x1234);
  EXPECT_EQ(wordForm.operands[1], 256);
  const TInstruction send = DecodeInstruction(code, 9, WideFrameLayouts);
  EXPECT_EQ(send.length, 3);
  EXPECT_EQ(send.operands[0], 4);
  EXPECT_EQ(DecodeInstruction(code, 0).length, 3) << "one-byte frames read the same callk as 3 bytes";
}

}  // namespace
}  // namespace vl::test
