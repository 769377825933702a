// The unpackers' bit stream: every width at every bit offset, in both orders, up to the
// last bit of the data and one past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "resource/bit_reader.hpp"

namespace vl::resource {
namespace {

// Bit n of the stream, counted the way each order reads it.
uint32_t StreamBit(const std::vector<uint8_t>& bytes, TBitOrder order, size_t n) {
  const uint8_t byte = bytes[n / 8];
  return order == TBitOrder::LsbFirst ? (byte >> (n % 8)) & 1u : (byte >> (7 - n % 8)) & 1u;
}

TEST(BitReader, EveryWidthAtEveryOffsetInBothOrders) {
  const std::vector<uint8_t> bytes = {0xA5, 0x3C, 0xFF, 0x01, 0x80, 0x7E, 0x96};
  const size_t total = bytes.size() * 8;
  for (const TBitOrder order : {TBitOrder::LsbFirst, TBitOrder::MsbFirst}) {
    for (size_t start = 0; start <= total; ++start) {
      for (unsigned count = 0; count <= 24; ++count) {
        SCOPED_TRACE(testing::Message() << (order == TBitOrder::LsbFirst ? "lsb" : "msb") << " start "
                                        << start << " count " << count);
        TBitReader bits(bytes, order);
        uint32_t skipped = 0;
        for (size_t left = start; left > 0;) {
          const auto step = static_cast<unsigned>(left < 8 ? left : 8);
          ASSERT_TRUE(bits.Read(step, skipped));
          left -= step;
        }
        uint32_t value = 0xDEADBEEF;
        if (start + count > total) {
          // Past the end: refused, and the position stays where it was.
          EXPECT_FALSE(bits.Read(count, value));
          if (start == total) {
            uint32_t bit = 0;
            EXPECT_FALSE(bits.Bit(bit));
          }
          uint32_t rest = 0;
          EXPECT_TRUE(bits.Read(static_cast<unsigned>(total - start < 24 ? total - start : 24), rest));
          continue;
        }
        if (count == 1) {
          // A single bit on its own way, as the Huffman and DCL decoders read them.
          TBitReader single = bits;
          uint32_t bit = 7;
          ASSERT_TRUE(single.Bit(bit));
          EXPECT_EQ(bit, StreamBit(bytes, order, start));
        }
        ASSERT_TRUE(bits.Read(count, value));
        uint32_t expected = 0;
        for (unsigned i = 0; i < count; ++i) {
          const uint32_t bit = StreamBit(bytes, order, start + i);
          expected = order == TBitOrder::LsbFirst ? expected | bit << i : expected << 1 | bit;
        }
        EXPECT_EQ(value, expected);
      }
    }
  }
}

}  // namespace
}  // namespace vl::resource
