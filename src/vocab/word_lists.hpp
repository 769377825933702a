#pragma once
// The two layouts of the parser's word list. Earlier games keep it in VOCAB.000: 26 letter
// offsets, then records whose last character has its high bit set. Later parser games keep
// it in VOCAB.900: an offset per first byte (0 to 254) after the header, then records whose
// characters end with a zero byte. In both, a record starts with the number of characters it
// keeps from the word before it and ends with the same 3-byte class/group id.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/bytes.hpp"

namespace vl {

// Two 12-bit fields: the class is b0 and the high four bits of b1, the group the low four
// bits of b1 and b2.
struct TWordId {
  uint16_t wordClass = 0;
  uint16_t group = 0;
};
constexpr TWordId DecodeWordId(uint8_t b0, uint8_t b1, uint8_t b2) {
  return {static_cast<uint16_t>(b0 << 4 | b1 >> 4), static_cast<uint16_t>((b1 & 0x0F) << 8 | b2)};
}

// VOCAB.900: the offset table follows the header; the records start right after it (offset
// 0x1FE, file position 0x200) and run to the end of the file.
inline constexpr size_t kWordTable900Entries = 255;
inline constexpr size_t kFirstRecord900 = 2 + 2 * kWordTable900Entries;

// What a look at a VOCAB.900 file (header included) finds: why it cannot be read as a word
// list, or nothing, and how many words it holds. It can be read when its offset table is
// whole and each of its offsets names the start of a record, when every record is whole and
// the last one ends at the end of the file, and when no record keeps more characters than
// the word before it has.
struct TWordList900Shape {
  std::string problem;  // empty when the file can be read
  size_t words = 0;     // records counted up to the first problem
};
TWordList900Shape CheckWordList900(const TByteView& file);

}  // namespace vl
