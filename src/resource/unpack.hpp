#pragma once
// Unpackers for the compression methods of resource packages. Each is a pure function over
// a byte span: it reads only the packed bytes it is given, writes only the buffer it returns,
// and answers nothing unless the data unpacks to exactly `size` bytes and leaves at most
// kUnusedTailBytes of the packed data unread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vl::resource {

using TBytes = std::vector<uint8_t>;
using TPacked = std::span<const uint8_t>;

// Whole bytes a packer may leave after the end of its stream (padding) and still be read.
inline constexpr size_t kUnusedTailBytes = 2;

std::optional<TBytes> UnpackStored(TPacked packed, size_t size);
// LZW: codes least-significant-bit first, 9 to 12 bits wide.
std::optional<TBytes> UnpackLzw(TPacked packed, size_t size);
// LZW1: the same scheme, codes most-significant-bit first, widths growing one code earlier.
std::optional<TBytes> UnpackLzw1(TPacked packed, size_t size);
// Huffman: a node table of forward links, then a most-significant-bit-first stream.
std::optional<TBytes> UnpackHuffman(TPacked packed, size_t size);
// DCL implode with raw literals and a 1024-, 2048- or 4096-byte window.
std::optional<TBytes> UnpackDcl(TPacked packed, size_t size);
// LZS (the Stac scheme): most-significant-bit-first tokens, 7- or 11-bit copy offsets.
std::optional<TBytes> UnpackLzs(TPacked packed, size_t size);

enum class TUnpacker { Stored, Lzw, Huffman, Lzw1, Dcl, Lzs };

// Which header a resource came with; the same method number means different algorithms in
// the first two (and games between them use either meaning). Sci2: the 32-bit generations'
// 13-byte header, whose methods mean what SCI1's do, and 32 LZS.
enum class THeaderKind { Sci0, Sci1, Sci2 };

// The algorithms a method number can mean, the likeliest for the header kind first. Empty
// for a method number that no algorithm here has.
std::vector<TUnpacker> UnpackersFor(uint16_t method, THeaderKind kind);

std::optional<TBytes> Unpack(TUnpacker unpacker, TPacked packed, size_t size);
// Tries each algorithm the method number can mean; the first that fits is taken.
std::optional<TBytes> Unpack(uint16_t method, THeaderKind kind, TPacked packed, size_t size);

}  // namespace vl::resource
