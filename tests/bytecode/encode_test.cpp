// The encoder is the decoder's inverse: every instruction byte with operands at the edges of
// their fields decodes back to the same byte and operands; an operand outside its field is
// refused and nothing is written.
#include <gtest/gtest.h>

#include "bytecode/decode.hpp"
#include "bytecode/encode.hpp"

namespace vl::test {
namespace {

TEST(Encode, DecodeOfEncodeGivesTheInstructionBack) {
  for (unsigned b = 0; b < 256; ++b) {
    const auto instructionByte = static_cast<uint8_t>(b);
    const TInstructionLayout& layout = InstructionLayouts[b];
    // For each operand: its lowest, highest and a middle value.
    for (int pick = 0; pick < 3; ++pick) {
      std::vector<int32_t> operands;
      for (unsigned i = 0; i < layout.operandCount; ++i) {
        const TOperandField& f = layout.operands[i];
        const int32_t low = f.signBit ? -static_cast<int32_t>(f.signBit) : 0;
        const int32_t high = f.signBit ? static_cast<int32_t>(f.signBit) - 1 : f.mask;
        operands.push_back(pick == 0 ? low : pick == 1 ? high : (low + high) / 2 + static_cast<int32_t>(i));
      }
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(EncodeInstruction(instructionByte, operands, bytes)) << b;
      ASSERT_EQ(bytes.size(), layout.length) << b;
      const TInstruction ins = DecodeInstruction(TByteView(bytes.data(), bytes.size()), 0);
      EXPECT_EQ(ins.instructionByte, instructionByte);
      EXPECT_FALSE(ins.truncated);
      for (unsigned i = 0; i < layout.operandCount; ++i) EXPECT_EQ(ins.operands[i], operands[i]) << b << " " << i;
    }
  }
}

TEST(Encode, OperandsOutsideTheirFieldAreRefused) {
  struct Case {
    const char* mnemonic;
    bool byteForm;
    std::vector<int32_t> operands;
    bool fits;
  };
  const Case cases[] = {
      {"ldi", true, {255}, true},      {"ldi", true, {256}, false},   {"ldi", true, {-1}, false},
      {"ldi", false, {65535}, true},   {"ldi", false, {-32768}, true}, {"ldi", false, {65536}, false},
      {"bnt", true, {127}, true},      {"bnt", true, {128}, false},   {"bnt", true, {-128}, true},
      {"bnt", true, {-129}, false},    {"jmp", false, {-32768}, true}, {"jmp", false, {65535}, true},
      {"send", false, {255}, true},    {"send", false, {256}, false}, {"ret", false, {1}, false},
  };
  for (const Case& c : cases) {
    const auto opcode = OpcodeNamed(c.mnemonic);
    ASSERT_TRUE(opcode) << c.mnemonic;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(EncodeInstruction(InstructionByteOf(*opcode, c.byteForm), c.operands, bytes), c.fits)
        << c.mnemonic << " " << c.operands[0];
    if (!c.fits) {
      EXPECT_TRUE(bytes.empty());
    }
  }
  EXPECT_FALSE(OpcodeNamed("frob"));
  EXPECT_FALSE(OpcodeNamed(""));  // the unused opcodes have no name
  EXPECT_EQ(OpcodeNamed("&rest"), 0x2C);
  // Every name of the table finds the first opcode that has it; a name one character off does not.
  for (unsigned op = 0; op < OpcodeTable.size(); ++op) {
    const std::string name(OpcodeTable[op].name);
    if (name.empty()) continue;
    unsigned first = 0;
    while (OpcodeTable[first].name != name) ++first;
    EXPECT_EQ(OpcodeNamed(name), first) << name;
    EXPECT_FALSE(OpcodeNamed(name + "x")) << name;
  }
}

}  // namespace
}  // namespace vl::test
