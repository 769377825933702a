// An instruction's index within its routine: the decoder's table of where instructions start
// is shared by the routines a thread decodes, so a routine decoded later over the same bytes,
// from another start, writes over entries an earlier routine's lookups still read.
#include <gtest/gtest.h>

#include "decompile/routine_code.hpp"
#include "testkit/builder.hpp"

namespace vl::decompile {
namespace {

using testkit::Asm;
using testkit::Label;

// The index of the instruction at each offset by a plain scan, or -1.
int ScanIndex(const TRoutineCode& code, uint32_t offset) {
  for (size_t i = 0; i < code.instructions.size(); ++i)
    if (code.instructions[i].offset == offset) return static_cast<int>(i);
  return -1;
}

TEST(RoutineIndex, LaterRoutinesOverTheSameBytesLeaveEarlierLookupsRight) {
  // Word forms, so that a routine started inside an operand meets other boundaries.
  const Asm code = Asm()
                       .W("ldi", {0x1801})
                       .Op("bnt", {Label{"a"}})
                       .W("pushi", {0x2418})
                       .W("ldi", {0x0119})
                       .Mark("a")
                       .Op("push0")
                       .Op("ret");
  const testkit::Bytes bytes = code.Assemble(0);
  TScriptModel model;
  model.code = TByteView(bytes.data(), bytes.size());
  model.data = model.code;
  model.codeRanges.emplace_back(0, static_cast<uint16_t>(bytes.size()));
  TRoutineCode first, second, third;
  DecodeRoutine(model, 0, first);
  ASSERT_GE(first.instructions.size(), 6u);
  DecodeRoutine(model, 1, second);  // from inside the first ldi's operand
  DecodeRoutine(model, 2, third);
  for (const TRoutineCode* r : {&first, &second, &third}) {
    const TRoutineCode copy = *r;
    for (uint32_t offset = 0; offset <= bytes.size() + 1; ++offset) {
      EXPECT_EQ(r->IndexOf(static_cast<uint16_t>(offset)), ScanIndex(*r, offset)) << r->start << " " << offset;
      EXPECT_EQ(copy.IndexOf(static_cast<uint16_t>(offset)), ScanIndex(*r, offset)) << r->start << " " << offset;
    }
  }
  // A routine cut back (a procedure ends where a method begins) has no index past its end.
  TRoutineCode cut;
  DecodeRoutine(model, 0, cut);
  const uint16_t last = cut.instructions.back().offset;
  cut.instructions.pop_back();
  EXPECT_EQ(cut.IndexOf(last), -1);
  EXPECT_EQ(cut.IndexOf(cut.instructions.back().offset), static_cast<int>(cut.instructions.size()) - 1);
  // A list made by hand has no table: a binary search answers.
  TRoutineCode manual;
  manual.instructions = first.instructions;
  for (uint32_t offset = 0; offset <= bytes.size(); ++offset)
    EXPECT_EQ(manual.IndexOf(static_cast<uint16_t>(offset)), ScanIndex(first, offset)) << offset;
}

}  // namespace
}  // namespace vl::decompile
