#pragma once
// How the resource fuzzers cut their input: a sequence of chunks, each a 16-bit length
// (little-endian) and that many bytes; a chunk cut short takes what is left.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vl::fuzz {

inline std::vector<std::span<const uint8_t>> Chunks(const uint8_t* bytes, size_t size, size_t most) {
  std::vector<std::span<const uint8_t>> chunks;
  size_t at = 0;
  while (at + 2 <= size && chunks.size() < most) {
    const size_t length = bytes[at] | size_t{bytes[at + 1]} << 8;
    at += 2;
    const size_t take = length < size - at ? length : size - at;
    chunks.emplace_back(bytes + at, take);
    at += take;
  }
  return chunks;
}

}  // namespace vl::fuzz
