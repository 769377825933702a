// The frame width judged from a split game's code: the byte two after each send and self,
// counted from the end of the dictionaries, and the verdict at its edge of a third.
#include <gtest/gtest.h>

#include "bytecode/frame_width.hpp"
#include "testkit/split_builder.hpp"

namespace vl::test {
namespace {

using testkit::Asm;
using testkit::SplitFiles;
using testkit::SplitObject;
using testkit::SplitScriptBuilder;

TByteView DataOf(const testkit::Bytes& file) { return TByteView(file.data() + 2, file.size() - 2); }

// A class whose property list holds the bytes 4A 00 00 01 (a send with a zero two on, were
// the dictionaries swept), then `sends` sends in the byte form, the first `zeros` of them
// followed by bnot (0x00).
SplitFiles Script(unsigned sends, unsigned zeros, bool wide = false) {
  SplitScriptBuilder s;
  s.Object({"Thing", true, 0, 0xFFFF, 0x8000, 0x20, {0, 0}, {0x004A, 0x0100}, {}, {{1, "go"}}});
  Asm code;
  code.WideFrames(wide);
  code.Mark("go");
  for (unsigned i = 0; i < sends; ++i) {
    code.Op("send", {4});
    if (i < zeros) code.W("bnot");  // 0x00
    else code.Op("push");
  }
  code.Op("ret");
  s.Code(code);
  return s.Build();
}

TEST(FrameWidth, TheDictionariesAreNotSwept) {
  const SplitFiles files = Script(2, 0);
  const TFrameCount withHeap = CountFrameBytes(DataOf(files.script), DataOf(files.heap));
  EXPECT_EQ(withHeap.sends, 2u);
  EXPECT_EQ(withHeap.zeros, 0u);
  const TFrameCount withoutHeap = CountFrameBytes(DataOf(files.script), TByteView());
  EXPECT_EQ(withoutHeap.zeros, 1u) << "without the heap the property list is swept as code";
  const SplitFiles wide = Script(2, 0, true);
  const TFrameCount twoBytes = CountFrameBytes(DataOf(wide.script), DataOf(wide.heap));
  EXPECT_EQ(twoBytes.sends, 2u);
  EXPECT_EQ(twoBytes.zeros, 2u);
}

TEST(FrameWidth, AThirdOfZerosMeansTwoByteFrames) {
  const struct {
    unsigned sends, zeros;
    std::optional<bool> wide;
  } rows[] = {{3, 1, true}, {4, 1, false}, {6, 2, true}, {7, 2, false}, {0, 0, std::nullopt}};
  for (const auto& row : rows) {
    TMemorySource source;
    const SplitFiles files = Script(row.sends, row.zeros);
    source.Put("script.001", files.script);
    source.Put("heap.001", files.heap);
    const std::optional<TFrameVerdict> verdict = JudgeFrameWidth(source);
    ASSERT_EQ(verdict.has_value(), row.wide.has_value()) << row.sends << "/" << row.zeros;
    if (!verdict) continue;
    EXPECT_EQ(verdict->wide, *row.wide) << row.sends << "/" << row.zeros;
    EXPECT_EQ(verdict->count.sends, row.sends);
    EXPECT_EQ(verdict->count.zeros, row.zeros);
  }
}

}  // namespace
}  // namespace vl::test
