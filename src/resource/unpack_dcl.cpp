// DCL implode: byte 0 the literal mode (only raw literals, 0, are met), byte 1 the window's
// size code (4, 5 or 6), then a least-significant-bit-first stream of tokens. A 0 bit
// brings an 8-bit literal; a 1 bit a copy: a length code and a distance code, both fixed
// canonical prefix codes whose bits are sent inverted. The length 519 ends the stream.
#include <array>

#include "resource/bit_reader.hpp"
#include "resource/unpack.hpp"

namespace vl::resource {
namespace {

constexpr unsigned kMaxCodeLength = 8;

// A canonical prefix code: symbols ordered by code length, then by symbol.
template <size_t N>
class TCanonicalCode {
 public:
  explicit constexpr TCanonicalCode(const std::array<uint8_t, N>& lengths) {
    for (uint8_t length : lengths) ++count_[length];
    std::array<size_t, kMaxCodeLength + 2> at{};
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) at[length + 1] = at[length] + count_[length];
    for (size_t symbol = 0; symbol < N; ++symbol) symbols_[at[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
  }

  // Reads one code, every bit inverted; false when the stream ends first.
  bool Decode(TBitReader& bits, unsigned& symbol) const {
    uint32_t code = 0, first = 0, index = 0;
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
      uint32_t bit = 0;
      if (!bits.Bit(bit)) return false;
      code |= bit ^ 1u;
      if (code - first < count_[length]) {
        symbol = symbols_[index + (code - first)];
        return true;
      }
      index += count_[length];
      first = (first + count_[length]) << 1;
      code <<= 1;
    }
    return false;  // not reached: both codes are complete
  }

 private:
  std::array<uint32_t, kMaxCodeLength + 1> count_{};
  std::array<uint16_t, N> symbols_{};
};

constexpr std::array<uint8_t, 16> kLengthCodeLengths = {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
constexpr std::array<uint16_t, 16> kLengthBase = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
constexpr std::array<uint8_t, 16> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint32_t kEndLength = 519;

constexpr std::array<uint8_t, 64> DistanceCodeLengths() {
  std::array<uint8_t, 64> lengths{};
  size_t symbol = 0;
  for (const auto& [length, count] : {std::pair<uint8_t, size_t>{2, 1}, {4, 2}, {5, 4}, {6, 15}, {7, 26}, {8, 16}})
    for (size_t i = 0; i < count; ++i) lengths[symbol++] = length;
  return lengths;
}

const TCanonicalCode<16> kLengthCode(kLengthCodeLengths);
const TCanonicalCode<64> kDistanceCode(DistanceCodeLengths());

}  // namespace

std::optional<TBytes> UnpackDcl(TPacked packed, size_t size) {
  if (packed.size() < 2) return std::nullopt;
  const uint8_t literalMode = packed[0];
  const unsigned windowBits = packed[1];
  if (literalMode != 0 || windowBits < 4 || windowBits > 6) return std::nullopt;
  TBitReader bits(packed.subspan(2), TBitOrder::LsbFirst);
  TBytes out;
  out.reserve(size);
  for (;;) {
    uint32_t isCopy = 0;
    if (!bits.Bit(isCopy)) break;
    if (!isCopy) {
      uint32_t literal = 0;
      if (!bits.Read(8, literal)) break;
      if (out.size() == size) return std::nullopt;
      out.push_back(static_cast<uint8_t>(literal));
      continue;
    }
    unsigned lengthSymbol = 0;
    uint32_t extra = 0;
    if (!kLengthCode.Decode(bits, lengthSymbol) || !bits.Read(kLengthExtraBits[lengthSymbol], extra)) break;
    const uint32_t length = kLengthBase[lengthSymbol] + extra;
    if (length == kEndLength) break;
    unsigned distanceSymbol = 0;
    uint32_t low = 0;
    const unsigned lowBits = length == 2 ? 2 : windowBits;
    if (!kDistanceCode.Decode(bits, distanceSymbol) || !bits.Read(lowBits, low)) break;
    const size_t distance = ((size_t{distanceSymbol} << lowBits) | low) + 1;
    if (distance > out.size() || length > size - out.size()) return std::nullopt;
    const size_t from = out.size() - distance;
    for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
  }
  if (out.size() != size || bits.UntouchedBytes() > kUnusedTailBytes) return std::nullopt;
  return out;
}

}  // namespace vl::resource
