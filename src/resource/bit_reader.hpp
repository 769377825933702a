#pragma once
// A bit stream over a byte span, read least- or most-significant bit first. Reading past the
// end fails and leaves the position where it was.
#include <cstddef>
#include <cstdint>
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
  bool Bit(uint32_t& bit) { return Read(1, bit); }

  // Whole bytes not touched by any bit read so far.
  size_t UntouchedBytes() const { return bytes_.size() - (position_ + 7) / 8; }

 private:
  uint64_t Remaining() const { return uint64_t{bytes_.size()} * 8 - position_; }
  std::span<const uint8_t> bytes_;
  TBitOrder order_;
  uint64_t position_ = 0;
};

}  // namespace vl::resource
