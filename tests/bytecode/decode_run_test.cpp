// The decompiler's decoder gives, for every instruction byte of both frame widths and any
// operand bytes, the instruction DecodeInstruction gives, and tells branches and ret.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bytecode/decode_run.hpp"

namespace vl {
namespace {

TEST(DecodeRun, EveryInstructionByteAsDecodeInstructionGivesIt) {
  std::mt19937 rng(7);
  for (const bool wide : {false, true}) {
    const TRunTable& table = RunTableOf(wide);
    const TInstructionLayouts& layouts = LayoutsOf(wide);
    for (unsigned byte = 0; byte < 256; ++byte) {
      for (int trial = 0; trial < 16; ++trial) {
        // Some bytes before the instruction, so that its offset is not 0.
        std::vector<uint8_t> data(3 + decode_detail::kReadWindow);
        for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
        if (trial == 0) std::fill(data.begin() + 4, data.end(), 0xFF);  // every sign bit set
        data[3] = static_cast<uint8_t>(byte);
        const TByteView view(data);
        const TInstruction expected = DecodeInstruction(view, 3, layouts);
        std::vector<TInstruction> list;
        const TInstruction& got = DecodeInRun(data.data() + 3, 3, table[byte], list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(got.offset, expected.offset);
        EXPECT_EQ(got.instructionByte, expected.instructionByte);
        EXPECT_EQ(got.opcode, expected.opcode);
        EXPECT_EQ(got.byteForm, expected.byteForm);
        EXPECT_EQ(got.length, expected.length) << byte;
        EXPECT_EQ(got.operandCount, expected.operandCount);
        EXPECT_EQ(got.operands, expected.operands) << "byte " << byte << (wide ? " wide" : "");
        EXPECT_FALSE(got.truncated);
      }
      const uint8_t op = OpcodeOf(static_cast<uint8_t>(byte));
      const TRunFlow flow = op == opBt || op == opBnt || op == opJmp ? TRunFlow::Branch
                            : op == opRet                            ? TRunFlow::Return
                                                                     : TRunFlow::Other;
      EXPECT_EQ(table[byte].flow, flow) << byte;
    }
  }
}

}  // namespace
}  // namespace vl
