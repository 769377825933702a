// LZS (method 32 of the 32-bit generations' volumes): a most-significant-bit-first stream of
// tokens. `0` + 8 bits is a literal; `1` then `1` + a 7-bit offset or `0` + an 11-bit offset
// is a copy from that many bytes back, followed by its length: `00` 2, `01` 3, `10` 4,
// `1100` 5, `1101` 6, `1110` 7, `1111` + 4-bit groups (8 plus their sum; a group of `1111`
// goes on to the next). A 7-bit offset of 0 ends the stream. Copies may overlap their own
// output; a copy that reaches before the start, or past the size asked for, is refused.
#include "resource/bit_reader.hpp"
#include "resource/unpack.hpp"

namespace vl::resource {
namespace {

// The copy's length, or 0 when the stream ends inside it.
size_t ReadLength(TBitReader& bits, size_t most) {
  uint32_t two = 0;
  if (!bits.Read(2, two)) return 0;
  if (two < 3) return 2 + two;
  if (!bits.Read(2, two)) return 0;
  if (two < 3) return 5 + two;
  size_t length = 8;
  for (;;) {
    uint32_t group = 0;
    if (!bits.Read(4, group)) return 0;
    length += group;
    // Longer than the output can take: no need to read further groups of a hostile stream.
    if (length > most) return 0;
    if (group != 0x0F) return length;
  }
}

}  // namespace

std::optional<TBytes> UnpackLzs(TPacked packed, size_t size) {
  TBitReader bits(packed, TBitOrder::MsbFirst);
  TBytes out;
  // A hostile size costs no more than the packed bytes could give (a copy's 4-bit groups add
  // 15 bytes each).
  out.reserve(size < packed.size() * 32 ? size : packed.size() * 32);
  for (;;) {
    uint32_t flag = 0;
    if (!bits.Bit(flag)) return std::nullopt;  // no end mark
    if (flag == 0) {
      uint32_t literal = 0;
      if (!bits.Read(8, literal) || out.size() == size) return std::nullopt;
      out.push_back(static_cast<uint8_t>(literal));
      continue;
    }
    uint32_t shortForm = 0, offset = 0;
    if (!bits.Bit(shortForm) || !bits.Read(shortForm ? 7 : 11, offset)) return std::nullopt;
    if (shortForm && offset == 0) break;  // the end mark
    if (offset == 0 || offset > out.size()) return std::nullopt;
    const size_t length = ReadLength(bits, size - out.size());
    if (length == 0 || length > size - out.size()) return std::nullopt;
    const size_t from = out.size() - offset;
    for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
  }
  if (out.size() != size || bits.UntouchedBytes() > kUnusedTailBytes) return std::nullopt;
  return out;
}

}  // namespace vl::resource
