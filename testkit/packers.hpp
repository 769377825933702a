#pragma once
// Our own packers for the compression methods of resource packages, written from the format
// notes apart from the unpackers, so that tests can show round trips. They aim at valid
// streams, not at small ones.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl::testkit {

using Bytes = std::vector<uint8_t>;

// A bit stream written least- or most-significant bit first; Finish pads the last byte with
// zero bits.
class BitWriter {
 public:
  explicit BitWriter(bool msbFirst) : msbFirst_(msbFirst) {}
  // Writes the low `count` bits of `value`: lowest first (LSB-first streams) or highest first.
  void Write(uint32_t value, unsigned count);
  Bytes Finish() const { return bytes_; }

 private:
  bool msbFirst_;
  Bytes bytes_;
  unsigned used_ = 8;  // bits used in the last byte
};

// LZW (codes LSB first). The dictionary is reset (code 0x100) when the next code would reach
// `resetAt` (at most 0x1000); with resetAt 0 it is never reset and simply stops growing.
Bytes PackLzw(const Bytes& data, uint32_t resetAt = 0x1000);
// LZW1 (codes MSB first, widths growing one code earlier).
Bytes PackLzw1(const Bytes& data, uint32_t resetAt = 0x1000);
// Huffman: the most frequent bytes (up to 124) get codes, all others are escaped.
Bytes PackHuffman(const Bytes& data);
// DCL implode with raw literals; windowBits 4, 5 or 6 (window 1024, 2048 or 4096 bytes).
Bytes PackDcl(const Bytes& data, unsigned windowBits = 6);
// LZS (MSB first): copies from up to 2047 bytes back, 7-bit offsets below 128, then the end
// mark. The token writers let tests build streams by hand.
Bytes PackLzs(const Bytes& data);
void WriteLzsLength(BitWriter& out, size_t length);
void WriteLzsCopy(BitWriter& out, size_t offset, size_t length);
void WriteLzsEnd(BitWriter& out);

}  // namespace vl::testkit
