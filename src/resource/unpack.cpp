// Stored data and the choice of algorithm by method number.
#include "resource/unpack.hpp"

namespace vl::resource {

std::optional<TBytes> UnpackStored(TPacked packed, size_t size) {
  if (packed.size() != size) return std::nullopt;
  return TBytes(packed.begin(), packed.end());
}

std::vector<TUnpacker> UnpackersFor(uint16_t method, THeaderKind kind) {
  const bool sci0 = kind == THeaderKind::Sci0;
  switch (method) {
    case 0: return {TUnpacker::Stored};
    // Games between the two generations use either meaning of 1 and 2.
    case 1:
      if (sci0) return {TUnpacker::Lzw, TUnpacker::Huffman};
      return {TUnpacker::Huffman, TUnpacker::Lzw};
    case 2:
      if (sci0) return {TUnpacker::Huffman, TUnpacker::Lzw1};
      return {TUnpacker::Lzw1, TUnpacker::Huffman};
    // LZW1 with a reordering of view and picture data afterwards, which scripts and
    // vocabularies never use: taken as plain LZW1, and the size check has the last word.
    case 3:
    case 4: return {TUnpacker::Lzw1};
    case 8:
    case 18:
    case 19:
    case 20: return {TUnpacker::Dcl};
    // Only the 32-bit generations' volumes use it.
    case 32: return {TUnpacker::Lzs};
    default: return {};
  }
}

std::optional<TBytes> Unpack(TUnpacker unpacker, TPacked packed, size_t size) {
  switch (unpacker) {
    case TUnpacker::Stored: return UnpackStored(packed, size);
    case TUnpacker::Lzw: return UnpackLzw(packed, size);
    case TUnpacker::Huffman: return UnpackHuffman(packed, size);
    case TUnpacker::Lzw1: return UnpackLzw1(packed, size);
    case TUnpacker::Dcl: return UnpackDcl(packed, size);
    case TUnpacker::Lzs: return UnpackLzs(packed, size);
  }
  return std::nullopt;
}

std::optional<TBytes> Unpack(uint16_t method, THeaderKind kind, TPacked packed, size_t size) {
  for (const TUnpacker unpacker : UnpackersFor(method, kind))
    if (auto bytes = Unpack(unpacker, packed, size)) return bytes;
  return std::nullopt;
}

}  // namespace vl::resource
