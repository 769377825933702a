#pragma once
// The input layout of the fuzz targets that need several files: one byte that picks the
// engine generation, then the files one after another, each a 16-bit little-endian length
// and that many bytes. The last file may be cut short; missing files stay absent. The
// corpus generator packs its seeds with the same code.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vl::fuzz {

struct TPackedGame {
  uint8_t generation = 1;  // taken modulo 3: early SCI0, SCI0, SCI1
  std::vector<std::optional<std::vector<uint8_t>>> files;
};

inline std::vector<uint8_t> Pack(const TPackedGame& game) {
  std::vector<uint8_t> out{game.generation};
  for (const auto& file : game.files) {
    const std::vector<uint8_t> bytes = file.value_or(std::vector<uint8_t>{});
    const size_t size = bytes.size() > 0xFFFF ? 0xFFFF : bytes.size();
    out.push_back(static_cast<uint8_t>(size & 0xFF));
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
  }
  return out;
}

inline TPackedGame Unpack(const uint8_t* data, size_t size, size_t maxFiles) {
  TPackedGame game;
  size_t at = 0;
  if (size > 0) game.generation = data[at++];
  while (game.files.size() < maxFiles && at + 2 <= size) {
    const size_t length = data[at] | (size_t{data[at + 1]} << 8);
    at += 2;
    const size_t take = length < size - at ? length : size - at;
    game.files.emplace_back(std::vector<uint8_t>(data + at, data + at + take));
    at += take;
  }
  game.files.resize(maxFiles);
  return game;
}

}  // namespace vl::fuzz
