// LZW and LZW1. Every dictionary entry is a stretch of the output already written (the
// previous code's string plus the next byte), so an entry is kept as (start, length) and
// copied from the output itself.
#include <array>

#include "resource/bit_reader.hpp"
#include "resource/unpack.hpp"

namespace vl::resource {
namespace {

constexpr uint32_t kReset = 0x100;
constexpr uint32_t kEnd = 0x101;
constexpr uint32_t kFirstEntry = 0x102;
constexpr uint32_t kCodeLimit = 0x1000;
constexpr unsigned kFirstWidth = 9;
constexpr unsigned kLastWidth = 12;

// No initialisers: the table is large and only entries already defined are ever read.
struct TEntry {
  size_t start;
  size_t length;
};

std::optional<TBytes> UnpackLzwFamily(TPacked packed, size_t size, TBitOrder order, uint32_t earlyBy) {
  TBitReader bits(packed, order);
  TBytes out(size);
  size_t written = 0;
  std::array<TEntry, kCodeLimit> entries;
  unsigned width = kFirstWidth;
  uint32_t next = kFirstEntry;
  bool havePrevious = false;
  TEntry previous{0, 0};
  for (;;) {
    uint32_t code = 0;
    if (!bits.Read(width, code) || code == kEnd) break;
    if (code == kReset) {
      width = kFirstWidth;
      next = kFirstEntry;
      havePrevious = false;
      continue;
    }
    TEntry current{written, 1};
    if (code < kReset) {
      if (written == size) return std::nullopt;
      out[written++] = static_cast<uint8_t>(code);
    } else {
      TEntry source{0, 0};
      if (!havePrevious) return std::nullopt;
      if (code < next) source = entries[code];
      else if (code == next && next < kCodeLimit) source = {previous.start, previous.length + 1};
      else return std::nullopt;
      if (source.length > size - written) return std::nullopt;
      current.length = source.length;
      // Forward, byte by byte: an entry being defined reads the byte it has just written.
      for (size_t i = 0; i < source.length; ++i) out[written + i] = out[source.start + i];
      written += source.length;
    }
    if (havePrevious && next < kCodeLimit) {
      entries[next] = {previous.start, previous.length + 1};
      ++next;
      if (width < kLastWidth && next == (1u << width) - earlyBy) ++width;
    }
    previous = current;
    havePrevious = true;
  }
  if (written != size || bits.UntouchedBytes() > kUnusedTailBytes) return std::nullopt;
  return out;
}

}  // namespace

std::optional<TBytes> UnpackLzw(TPacked packed, size_t size) {
  return UnpackLzwFamily(packed, size, TBitOrder::LsbFirst, 0);
}

std::optional<TBytes> UnpackLzw1(TPacked packed, size_t size) {
  return UnpackLzwFamily(packed, size, TBitOrder::MsbFirst, 1);
}

}  // namespace vl::resource
