#include "testkit/packers.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <unordered_map>

namespace vl::testkit {

// Value 6 with count 3 goes out as 1, 1, 0 when highest first and as 0, 1, 1 when lowest first. A
// count of 0 writes nothing.
void BitWriter::Write(uint32_t value, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    const unsigned bit = msbFirst_ ? (value >> (count - 1 - i)) & 1u : (value >> i) & 1u;
    // used_ starts at 8, so the first bit ever written appends the first byte. New bytes are zero
    // and only 1 bits are set, which is what pads the tail.
    if (used_ == 8) {
      bytes_.push_back(0);
      used_ = 0;
    }
    if (bit) bytes_.back() |= static_cast<uint8_t>(msbFirst_ ? 0x80u >> used_ : 1u << used_);
    ++used_;
  }
}

namespace {

// ---- LZW family ----

Bytes PackLzwFamily(const Bytes& data, uint32_t resetAt, bool msbFirst, uint32_t growEarlyBy) {
  constexpr uint32_t kReset = 0x100, kEnd = 0x101, kFirst = 0x102, kLimit = 0x1000;
  if (resetAt > kLimit) throw std::invalid_argument("resetAt above 0x1000");
  BitWriter out(msbFirst);
  // The width is the reader's: it grows after the reader has defined an entry, which it does
  // on every code but the first since a reset.
  unsigned width = 9;
  // The reader can complete an entry only when it sees the following code, so readerNext stays one
  // behind the writer's next. Widening by next instead would switch one code too soon.
  uint32_t readerNext = kFirst;
  bool readerHasPrevious = false;
  std::unordered_map<uint32_t, uint32_t> dictionary;  // (code << 8 | byte) -> code
  uint32_t next = kFirst;
  auto emit = [&](uint32_t code) {
    out.Write(code, width);
    if (readerHasPrevious && readerNext < kLimit) {
      ++readerNext;
      // With growEarlyBy 0 the 10-bit codes begin once readerNext is 0x200, with 1 already at
      // 0x1FF. The width never passes 12.
      if (width < 12 && readerNext == (1u << width) - growEarlyBy) ++width;
    }
    readerHasPrevious = true;
  };
  auto reset = [&] {
    // The reset code itself still has the old width; only the codes after it are 9 bits wide.
    out.Write(kReset, width);
    width = 9;
    readerNext = kFirst;
    readerHasPrevious = false;
    dictionary.clear();
    next = kFirst;
  };
  if (!data.empty()) {
    // `current` is the code of the longest known phrase so far. "AAAA" gives 0x41, 0x102 (the "AA"
    // just defined), 0x41 and the end code.
    uint32_t current = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
      const uint32_t key = current << 8 | data[i];
      const auto found = dictionary.find(key);
      if (found != dictionary.end()) {
        current = found->second;
        continue;
      }
      emit(current);
      // On a reset the new phrase is not entered, since the dictionary starts over. Without
      // resets, entries stop at 0x1000, the last that 12 bits can hold being 0xFFF.
      if (resetAt != 0 && next >= resetAt) reset();
      else if (next < kLimit) dictionary[key] = next++;
      current = data[i];
    }
    // The loop emits only on a mismatch, so the last phrase is still pending here.
    emit(current);
  }
  out.Write(kEnd, width);
  return out.Finish();
}

// ---- DCL implode ----

struct Code {
  uint32_t bits = 0;
  unsigned length = 0;
};

// Canonical codes: lengths ascending, symbols ascending within a length.
template <size_t N>
std::array<Code, N> CanonicalCodes(const std::array<uint8_t, N>& lengths) {
  std::array<Code, N> codes{};
  uint32_t code = 0;
  unsigned length = 0;
  std::vector<size_t> order(N);
  for (size_t i = 0; i < N; ++i) order[i] = i;
  // The stable sort keeps symbols of equal length in ascending order, which the canonical
  // numbering depends on.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lengths[a] < lengths[b]; });
  for (size_t k = 0; k < N; ++k) {
    const size_t symbol = order[k];
    if (k > 0) ++code;
    // Moving to a longer length appends zero bits: lengths 2, 3, 3, 3, 4 give 00, 010, 011, 100,
    // 1010.
    code <<= lengths[symbol] - length;
    length = lengths[symbol];
    codes[symbol] = {code, length};
  }
  return codes;
}

// Code bits go out highest first and flipped, one at a time because the stream's own order is
// lowest first. The code 00 is written as 1, 1.
void WriteInverted(BitWriter& out, const Code& code) {
  for (unsigned i = 0; i < code.length; ++i) out.Write(((code.bits >> (code.length - 1 - i)) & 1u) ^ 1u, 1);
}

// Symbol s covers the lengths from its base up to base + 2^extra - 1. The ranges don't overlap and
// together cover 2 to 519; length 3 has the shortest code, hence its place before 2.
const std::array<uint16_t, 16> kLengthBase = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
const std::array<uint8_t, 16> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// Length 11 falls to symbol 8 (base 10, one extra bit), so that code is followed by a 1.
void WriteLength(BitWriter& out, unsigned length) {
  static const auto codes = CanonicalCodes<16>({2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7});
  for (unsigned s = 0; s < 16; ++s)
    if (length >= kLengthBase[s] && length < kLengthBase[s] + (1u << kLengthExtra[s])) {
      WriteInverted(out, codes[s]);
      out.Write(length - kLengthBase[s], kLengthExtra[s]);
      return;
    }
  throw std::logic_error("length out of range");
}

// Distance - 1 is split into a coded upper part and raw low bits: distance 100 with 6 low bits
// gives 99, thus symbol 1 and low bits 35. The upper part must stay below 64, which limits the
// distance to 64 << lowBits.
void WriteDistance(BitWriter& out, unsigned distance, unsigned lowBits) {
  static const auto codes = [] {
    std::array<uint8_t, 64> lengths{};
    unsigned s = 0;
    for (auto [length, count] : {std::pair{2, 1}, {4, 2}, {5, 4}, {6, 15}, {7, 26}, {8, 16}})
      for (int i = 0; i < count; ++i) lengths[s++] = static_cast<uint8_t>(length);
    return CanonicalCodes<64>(lengths);
  }();
  const unsigned d = distance - 1;
  WriteInverted(out, codes[d >> lowBits]);
  out.Write(d & ((1u << lowBits) - 1), lowBits);
}

}  // namespace

Bytes PackLzw(const Bytes& data, uint32_t resetAt) { return PackLzwFamily(data, resetAt, false, 0); }
Bytes PackLzw1(const Bytes& data, uint32_t resetAt) { return PackLzwFamily(data, resetAt, true, 1); }

Bytes PackHuffman(const Bytes& data) {
  // The tree: a spine of nodes, each with a group of four leaves to one side (0) and the next
  // spine node to the other (1); the last spine node's 1 side escapes. Every step stays
  // within the 15 nodes a nibble reaches.
  constexpr size_t kGroups = 31, kGroupNodes = 8;
  std::array<size_t, 256> count{};
  for (uint8_t b : data) ++count[b];
  std::vector<uint8_t> symbols;
  for (unsigned b = 0; b < 256; ++b)
    if (count[b]) symbols.push_back(static_cast<uint8_t>(b));
  // Ties keep ascending byte order, so equal counts don't make the tree arbitrary.
  std::stable_sort(symbols.begin(), symbols.end(), [&](uint8_t a, uint8_t b) { return count[a] > count[b]; });
  // 31 groups make 248 nodes, which the one-byte node count can still hold; 32 would make 256.
  if (symbols.size() > kGroups * 4) symbols.resize(kGroups * 4);
  if (symbols.empty()) symbols.push_back(0);
  // Rounded up, and the last group is filled by repeating its first symbol: 5 symbols give 2
  // groups, the fifth symbol taking four leaves.
  const size_t groups = (symbols.size() + 3) / 4;
  while (symbols.size() < groups * 4) symbols.push_back(symbols[symbols.size() / 4 * 4]);  // padding leaves

  // The terminator's byte is a leaf's, so that no escaped data byte can be taken for it.
  const uint8_t terminator = symbols[0];
  Bytes out = {static_cast<uint8_t>(groups * kGroupNodes), terminator};
  auto node = [&](uint8_t value, uint8_t links) {
    out.push_back(value);
    out.push_back(links);
  };
  for (size_t g = 0; g < groups; ++g) {
    node(0, g + 1 < groups ? 0x18 : 0x10);  // spine: 0 -> group (+1), 1 -> next spine (+8) or escape
    node(0, 0x14);                          // group root: 0 -> pair A (+1), 1 -> pair B (+4)
    node(0, 0x12);                          // pair A
    node(symbols[4 * g], 0);
    node(symbols[4 * g + 1], 0);
    node(0, 0x12);                          // pair B
    node(symbols[4 * g + 2], 0);
    node(symbols[4 * g + 3], 0);
  }
  std::map<uint8_t, size_t> leaf;  // byte -> leaf number (first one wins)
  for (size_t i = 0; i < symbols.size(); ++i) leaf.try_emplace(symbols[i], i);

  BitWriter bits(true);
  // An escape is one 1 bit per group, running off the end of the spine, then the raw byte: with 2
  // groups, 11 and 8 bits.
  auto escape = [&](uint8_t b) {
    bits.Write((1u << groups) - 1, static_cast<unsigned>(groups));
    bits.Write(b, 8);
  };
  for (uint8_t b : data) {
    const auto found = leaf.find(b);
    if (found == leaf.end()) {
      escape(b);
      continue;
    }
    // Leaf 6 is in group 1 at place 2, so its code is 1 (past one spine node), 0 (into the group),
    // 10 (pair B, first leaf).
    const size_t g = found->second / 4, k = found->second % 4;
    bits.Write((1u << g) - 1, static_cast<unsigned>(g));  // past g spine nodes
    bits.Write(0, 1);
    bits.Write(static_cast<uint32_t>(k), 2);
  }
  escape(terminator);
  const Bytes stream = bits.Finish();
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

Bytes PackDcl(const Bytes& data, unsigned windowBits) {
  if (windowBits < 4 || windowBits > 6) throw std::invalid_argument("window bits must be 4, 5 or 6");
  const size_t window = size_t{64} << windowBits;
  constexpr size_t kMaxLength = 518, kChain = 64;
  BitWriter out(false);
  std::unordered_map<uint32_t, std::vector<size_t>> seen;  // 2-byte prefix -> positions
  auto remember = [&](size_t at) {
    if (at + 1 < data.size()) seen[uint32_t{data[at]} << 8 | data[at + 1]].push_back(at);
  };
  for (size_t at = 0; at < data.size();) {
    size_t bestLength = 0, bestDistance = 0;
    if (at + 1 < data.size()) {
      const auto found = seen.find(uint32_t{data[at]} << 8 | data[at + 1]);
      if (found != seen.end()) {
        const auto& positions = found->second;
        // Positions are stored in ascending order and tried newest first, so after the first one
        // outside the window the rest are farther still. kChain bounds the work on repetitive
        // data.
        for (size_t k = positions.size(), tried = 0; k-- > 0 && tried < kChain; ++tried) {
          const size_t from = positions[k];
          const size_t distance = at - from;
          if (distance > window) break;
          // The copy may run past `at` into bytes it produces itself: "AAAAA" becomes a literal
          // and a copy of length 4 at distance 1.
          size_t length = 0;
          while (length < kMaxLength && at + length < data.size() && data[from + length] == data[at + length]) ++length;
          if (length == 2 && distance > 256) continue;  // a 2-byte copy has 2 low distance bits
          // Strictly longer only, so among equal lengths the nearest wins.
          if (length > bestLength) bestLength = length, bestDistance = distance;
        }
      }
    }
    const size_t step = bestLength >= 2 ? bestLength : 1;
    if (bestLength >= 2) {
      out.Write(1, 1);
      WriteLength(out, static_cast<unsigned>(bestLength));
      WriteDistance(out, static_cast<unsigned>(bestDistance), bestLength == 2 ? 2 : windowBits);
    } else {
      out.Write(0, 1);
      out.Write(data[at], 8);
    }
    // Positions inside a copy are indexed too, so that later matches can start there.
    for (size_t i = 0; i < step; ++i) remember(at + i);
    at += step;
  }
  out.Write(1, 1);
  // Length 519 marks the end and has no distance after it; this is why kMaxLength stops at 518.
  WriteLength(out, 519);
  Bytes packed = {0, static_cast<uint8_t>(windowBits)};
  const Bytes stream = out.Finish();
  packed.insert(packed.end(), stream.begin(), stream.end());
  return packed;
}

}  // namespace vl::testkit

namespace vl::testkit {

void WriteLzsLength(BitWriter& out, size_t length) {
  if (length < 2) throw std::invalid_argument("an LZS copy is at least 2 bytes");
  if (length <= 4) return out.Write(static_cast<uint32_t>(length - 2), 2);
  if (length <= 7) return out.Write(static_cast<uint32_t>(0b1100 + length - 5), 4);
  out.Write(0b1111, 4);
  for (size_t rest = length - 8;; rest -= 15) {
    out.Write(static_cast<uint32_t>(rest < 15 ? rest : 15), 4);
    if (rest < 15) return;
  }
}

void WriteLzsCopy(BitWriter& out, size_t offset, size_t length) {
  if (offset == 0 || offset > 2047) throw std::invalid_argument("an LZS offset is 1 to 2047");
  out.Write(1, 1);
  if (offset < 128) {
    out.Write(1, 1);
    out.Write(static_cast<uint32_t>(offset), 7);
  } else {
    out.Write(0, 1);
    out.Write(static_cast<uint32_t>(offset), 11);
  }
  WriteLzsLength(out, length);
}

void WriteLzsEnd(BitWriter& out) { out.Write(0b110000000, 9); }

Bytes PackLzs(const Bytes& data) {
  constexpr size_t kWindow = 2047, kMaxLength = 600, kChain = 64;
  BitWriter out(true);
  std::unordered_map<uint32_t, std::vector<size_t>> seen;  // 2-byte prefix -> positions
  auto remember = [&](size_t at) {
    if (at + 1 < data.size()) seen[uint32_t{data[at]} << 8 | data[at + 1]].push_back(at);
  };
  for (size_t at = 0; at < data.size();) {
    size_t bestLength = 0, bestOffset = 0;
    if (at + 1 < data.size()) {
      const auto found = seen.find(uint32_t{data[at]} << 8 | data[at + 1]);
      if (found != seen.end()) {
        const auto& positions = found->second;
        for (size_t k = positions.size(), tried = 0; k-- > 0 && tried < kChain; ++tried) {
          const size_t from = positions[k];
          if (at - from > kWindow) break;
          size_t length = 0;
          while (length < kMaxLength && at + length < data.size() && data[from + length] == data[at + length]) ++length;
          if (length > bestLength) bestLength = length, bestOffset = at - from;
        }
      }
    }
    const size_t step = bestLength >= 2 ? bestLength : 1;
    if (bestLength >= 2) {
      WriteLzsCopy(out, bestOffset, bestLength);
    } else {
      out.Write(0, 1);
      out.Write(data[at], 8);
    }
    for (size_t i = 0; i < step; ++i) remember(at + i);
    at += step;
  }
  WriteLzsEnd(out);
  return out.Finish();
}

}  // namespace vl::testkit
