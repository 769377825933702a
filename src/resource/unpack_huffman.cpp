// Huffman: byte 0 the node count, byte 1 the terminator's low byte, then the nodes
// {value, links}; a node with links 0 is a leaf, otherwise a bit picks the high (0) or low
// (1) nibble of links as the number of nodes to step forward, and a step of 0 escapes to an
// 8-bit symbol 0x100 | b. Steps only go forward, so every symbol ends within the table.
#include "resource/bit_reader.hpp"
#include "resource/unpack.hpp"

namespace vl::resource {

std::optional<TBytes> UnpackHuffman(TPacked packed, size_t size) {
  if (packed.size() < 2) return std::nullopt;
  const size_t nodes = packed[0];
  const uint32_t terminator = 0x100u | packed[1];
  if (nodes == 0 || packed.size() < 2 + 2 * nodes) return std::nullopt;
  const TPacked table = packed.subspan(2, 2 * nodes);
  TBitReader bits(packed.subspan(2 + 2 * nodes), TBitOrder::MsbFirst);
  TBytes out;
  out.reserve(size);
  for (;;) {
    size_t node = 0;
    uint32_t symbol = 0;
    bool complete = true;
    for (;;) {
      const uint8_t value = table[2 * node];
      const uint8_t links = table[2 * node + 1];
      if (links == 0) {
        symbol = value;
        break;
      }
      uint32_t bit = 0;
      if (!bits.Bit(bit)) {
        complete = false;
        break;
      }
      const unsigned step = bit ? links & 0x0Fu : links >> 4;
      if (step == 0) {
        uint32_t escaped = 0;
        if (!bits.Read(8, escaped)) complete = false;
        symbol = 0x100u | escaped;
        break;
      }
      node += step;
      if (node >= nodes) return std::nullopt;
    }
    if (!complete || symbol == terminator) break;
    if (out.size() == size) return std::nullopt;
    out.push_back(static_cast<uint8_t>(symbol));
  }
  if (out.size() != size || bits.UntouchedBytes() > kUnusedTailBytes) return std::nullopt;
  return out;
}

}  // namespace vl::resource
