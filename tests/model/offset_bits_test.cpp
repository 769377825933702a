// The offset bit sets: range fills and the search for a clear bit agree with bit-by-bit
// work at every byte edge, up to offset 65535.
#include <gtest/gtest.h>

#include <vector>

#include "model/image.hpp"

namespace vl {
namespace {

struct TRangeCase {
  uint32_t from, to;
};

class OffsetBitsRange : public testing::TestWithParam<TRangeCase> {};

TEST_P(OffsetBitsRange, FillsMatchSingleBits) {
  const TRangeCase c = GetParam();
  for (const bool set : {true, false}) {
    TOffsetBits fast, slow;
    if (set) {
      fast.ClearAll(), slow.ClearAll();
    } else {
      fast.SetAll(), slow.SetAll();
    }
    if (set) fast.SetRange(c.from, c.to);
    else fast.ClearRange(c.from, c.to);
    for (uint32_t o = c.from; o < c.to; ++o) {
      if (set) slow.Set(static_cast<uint16_t>(o));
      else slow.Clear(static_cast<uint16_t>(o));
    }
    for (uint32_t o = 0; o < 0x10000; ++o)
      ASSERT_EQ(fast.Test(static_cast<uint16_t>(o)), slow.Test(static_cast<uint16_t>(o)))
          << "offset " << o << (set ? " set" : " cleared");
  }
}

TEST_P(OffsetBitsRange, NextClearFindsTheFirstClearBitOrTheEnd) {
  const TRangeCase c = GetParam();
  TOffsetBits bits;
  bits.ClearAll();
  bits.SetRange(c.from, c.to);
  // Searching from every start near the range's edges.
  for (uint32_t start : {c.from, c.from + 1, c.to > 0 ? c.to - 1 : 0u, c.to}) {
    if (start > 0x10000) continue;
    for (uint32_t stop : {c.to, std::min<uint32_t>(c.to + 9, 0x10000), 0x10000u}) {
      if (stop < start) continue;
      uint32_t expected = start;
      while (expected < stop && bits.Test(static_cast<uint16_t>(expected))) ++expected;
      EXPECT_EQ(bits.NextClear(start, stop), expected) << "from " << start << " to " << stop;
    }
  }
}

// Refilling writes only the bytes changed since the last fill: whatever was changed, at the
// map's first and last bytes too, and by whichever operation, the refill leaves no trace.
TEST(OffsetBits, RefillsForgetEveryChange) {
  TOffsetBits bits, other;
  other.ClearAll();
  other.Set(4000);
  std::vector<bool> model(0x10000, false);
  auto check = [&](const char* step) {
    for (uint32_t o = 0; o < 0x10000; ++o)
      ASSERT_EQ(bits.Test(static_cast<uint16_t>(o)), model[o]) << step << ", offset " << o;
  };
  auto fill = [&](bool set) {
    if (set) bits.SetAll();
    else bits.ClearAll();
    model.assign(0x10000, set);
  };
  for (const bool set : {false, true, true, false, false}) {
    fill(set);
    check("after the fill");
    bits.Set(0), model[0] = true;
    bits.Clear(0xFFFF), model[0xFFFF] = false;
    bits.SetRange(100, 200);
    bits.ClearRange(0xFFF0, 0x10000);
    for (uint32_t o = 100; o < 200; ++o) model[o] = true;
    for (uint32_t o = 0xFFF0; o < 0x10000; ++o) model[o] = false;
    if (!set) {
      bits.Merge(other);
      model[4000] = true;
    }
    check("after the changes");
    std::vector<uint32_t> listed, expected;
    bits.ForEachSet([&](uint16_t o) { listed.push_back(o); });
    for (uint32_t o = 0; o < 0x10000; ++o)
      if (model[o]) expected.push_back(o);
    EXPECT_EQ(listed, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, OffsetBitsRange,
                         testing::Values(TRangeCase{0, 0}, TRangeCase{0, 1}, TRangeCase{3, 5},
                                         TRangeCase{7, 9}, TRangeCase{8, 16}, TRangeCase{5, 100},
                                         TRangeCase{16, 17}, TRangeCase{0, 0x10000},
                                         TRangeCase{0xFFF9, 0x10000}, TRangeCase{0xFFFF, 0x10000},
                                         TRangeCase{9, 3}));

}  // namespace
}  // namespace vl
