#pragma once
// A bit stream over a byte span, read least- or most-significant bit first. Reading past the
// end fails and leaves the position where it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vl::resource {

enum class TBitOrder { LsbFirst, MsbFirst };

class TBitReader {
 public:
  TBitReader(std::span<const uint8_t> bytes, TBitOrder order) : bytes_(bytes), order_(order) {}

  // Reads `count` bits (at most 24). LsbFirst: the first bit read is the value's lowest;
  // MsbFirst: the first bit read is the value's highest.
  bool Read(unsigned count, uint32_t& value) {
    if (count > Remaining()) return false;
    if (count == 0 || count > 24) return ReadBitByBit(count, value);
    // The bits come out of the (up to) four bytes from the current one: with at most 7 bits
    // of it already read, 24 more fit. Bytes past the end read as 0; none of their bits is
    // taken, as `count` fits in what remains.
    const size_t at = static_cast<size_t>(position_ >> 3);
    const auto shift = static_cast<unsigned>(position_ & 7);
    uint8_t padded[4] = {0, 0, 0, 0};
    const uint8_t* four = bytes_.data() + at;
    if (bytes_.size() - at < 4) {
      std::memcpy(padded, four, bytes_.size() - at);
      four = padded;
    }
    if (order_ == TBitOrder::LsbFirst) {
      const uint32_t window = four[0] | four[1] << 8 | four[2] << 16 | uint32_t{four[3]} << 24;
      value = (window >> shift) & ((1u << count) - 1);
    } else {
      const uint32_t window = uint32_t{four[0]} << 24 | four[1] << 16 | four[2] << 8 | four[3];
      value = (window << shift) >> (32 - count);
    }
    position_ += count;
    return true;
  }
  bool Bit(uint32_t& bit) {
    if (Remaining() == 0) return false;
    const uint8_t byte = bytes_[position_ >> 3];
    const auto shift = static_cast<unsigned>(position_ & 7);
    bit = order_ == TBitOrder::LsbFirst ? (byte >> shift) & 1u : (byte >> (7 - shift)) & 1u;
    ++position_;
    return true;
  }

  // Whole bytes not touched by any bit read so far.
  size_t UntouchedBytes() const { return bytes_.size() - (position_ + 7) / 8; }

 private:
  uint64_t Remaining() const { return uint64_t{bytes_.size()} * 8 - position_; }
  bool ReadBitByBit(unsigned count, uint32_t& value) {
    value = 0;
    for (unsigned i = 0; i < count; ++i) {
      const uint8_t byte = bytes_[position_ >> 3];
      const unsigned shift = static_cast<unsigned>(position_ & 7);
      const uint32_t bit = order_ == TBitOrder::LsbFirst ? (byte >> shift) & 1u : (byte >> (7 - shift)) & 1u;
      value = order_ == TBitOrder::LsbFirst ? value | (bit << i) : (value << 1) | bit;
      ++position_;
    }
    return true;
  }
  std::span<const uint8_t> bytes_;
  TBitOrder order_;
  uint64_t position_ = 0;
};

}  // namespace vl::resource
