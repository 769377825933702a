// The unpackers: tiny streams worked out by hand from the format notes (so that our packers
// and unpackers cannot share a mistake), round trips through our packers, the exact bounds
// of size and unread data, and which algorithms a method number can mean.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "resource/unpack.hpp"
#include "testkit/packers.hpp"

namespace vl::resource {
namespace {

using testkit::BitWriter;
using testkit::Bytes;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

using TUnpackFn = std::optional<TBytes> (*)(TPacked, size_t);

struct HandStream {
  const char* name;
  TUnpackFn unpack;
  Bytes packed;
  std::string expected;
};

class HandStreams : public testing::TestWithParam<HandStream> {};

TEST_P(HandStreams, UnpackToTheTextWorkedOut) {
  const HandStream& s = GetParam();
  EXPECT_EQ(s.unpack(s.packed, s.expected.size()), B(s.expected));
  EXPECT_EQ(s.unpack(s.packed, s.expected.size() + 1), std::nullopt) << "a size one more";
  EXPECT_EQ(s.unpack(s.packed, s.expected.size() - 1), std::nullopt) << "a size one less";
}

INSTANTIATE_TEST_SUITE_P(
    Resource, HandStreams,
    testing::Values(
        // 9-bit codes 0x41 'A', 0x42 'B' (defines 0x102 "AB"), 0x102 (defines 0x103 "BA"),
        // 0x101 end; LSB first: 0x41 | 0x42 << 9 | 0x102 << 18 | 0x101 << 27 = 0x80C088441.
        HandStream{"LzwEntry", &UnpackLzw, {0x41, 0x84, 0x08, 0x0C, 0x08}, "ABAB"},
        // 0x41, then 0x102 while it is being defined ("A" + "A"), end:
        // 0x41 | 0x102 << 9 | 0x101 << 18 = 0x4060441.
        HandStream{"LzwCodeBeingDefined", &UnpackLzw, {0x41, 0x04, 0x06, 0x04}, "AAA"},
        // 0x41, 0x42 (defines 0x102 "AB"), 0x100 reset, 0x43, 0x44 (defines 0x102 anew, "CD"),
        // 0x102, end: 0x41 | 0x42 << 9 | 0x100 << 18 | 0x43 << 27 | 0x44 << 36 | 0x102 << 45 |
        // 0x101 << 54 = 0x406044421C008441. The reset forgets "AB"; after it 0x43 defines
        // nothing, having no code before it.
        HandStream{"LzwReset", &UnpackLzw, {0x41, 0x84, 0x00, 0x1C, 0x42, 0x44, 0x60, 0x40}, "ABCDCD"},
        // The same four codes MSB first: 001000001 001000010 100000010 100000001 (+0000).
        HandStream{"Lzw1Entry", &UnpackLzw1, {0x20, 0x90, 0xA0, 0x50, 0x10}, "ABAB"},
        // Two nodes: node 0 {0, 0x10} (0 -> node 1, 1 -> escape), node 1 leaf 'x'; terminator
        // 0x100. Bits: 0 0 | 1 01011001 ('Y' escaped) | 1 00000000 (terminator), MSB first.
        HandStream{"HuffmanLeafAndEscape", &UnpackHuffman, {2, 0x00, 0x00, 0x10, 'x', 0x00, 0x2B, 0x30, 0x00}, "xxY"},
        // Window code 4. Literal 'A' (0 10000010), literal 'B' (0 01000010), copy: 1, length
        // 4 = symbol 2, code 011 sent inverted as 100, distance 2: high symbol 0, code 00 sent
        // 11, low 4 bits 0001 LSB first 1000; end: 1, symbol 15 code 1111111 sent 0000000,
        // 8 extra bits 255.
        HandStream{"DclCopy", &UnpackDcl, {0x00, 0x04, 0x82, 0x08, 0xCD, 0x11, 0xF0, 0x0F}, "ABABAB"},
        // As above, but a copy of length 2 (symbol 1, code 010 sent 101) whose distance has
        // 2 low bits (01 LSB first: 10).
        HandStream{"DclTwoByteCopy", &UnpackDcl, {0x00, 0x04, 0x82, 0x08, 0xED, 0x05, 0xFC, 0x03}, "ABAB"},
        // Literal 'A' (0 01000001), literal 'B' (0 01000010), copy: 1, 1 + 7-bit offset 2
        // (0000010), length 5 (1100), overlapping its own output; end: 1 1 0000000.
        HandStream{"LzsOverlappingCopy", &UnpackLzs, {0x20, 0x90, 0xB0, 0x59, 0x80}, "ABABABA"},
        // Literal 'Q', then a copy with an 11-bit offset (1 0 00000000001) of length 2 (00),
        // end: 0 01010001 1 0 00000000001 00 1 10000000 (+ padding).
        HandStream{"LzsLongOffset", &UnpackLzs, {0x28, 0xC0, 0x04, 0xC0, 0x00}, "QQQ"}),
    [](const testing::TestParamInfo<HandStream>& row) { return std::string(row.param.name); });

// The width grows when the next code to assign reaches 1 << width (LZW) or one code earlier
// (LZW1): after 255 (LZW) or 254 (LZW1) codes in 9 bits the next is read in 10 bits. A reset
// read in 10 bits takes the width back to 9 and the next code back to 0x102.
TEST(LzwWidth, GrowsAtTheExactCodeEachVariantStatesAndAResetTakesItBack) {
  for (const bool lzw1 : {false, true}) {
    const unsigned nineBitCodes = lzw1 ? 254 : 255;
    BitWriter bits(lzw1);
    Bytes expected;
    for (unsigned i = 0; i < nineBitCodes; ++i) {
      bits.Write(i & 0xFF, 9);
      expected.push_back(static_cast<uint8_t>(i));
    }
    bits.Write('Z', 10);
    expected.push_back('Z');
    // 0x100 in 10 bits; then in 9 bits 'Y', 'X' (defines 0x102 "YX" anew: before the reset
    // it was {0x00, 0x01}), 0x102, end.
    bits.Write(0x100, 10);
    for (const uint32_t code : {uint32_t{'Y'}, uint32_t{'X'}, uint32_t{0x102}, uint32_t{0x101}}) bits.Write(code, 9);
    for (const char c : std::string("YXYX")) expected.push_back(static_cast<uint8_t>(c));
    const Bytes packed = bits.Finish();
    EXPECT_EQ((lzw1 ? UnpackLzw1 : UnpackLzw)(packed, expected.size()), expected) << (lzw1 ? "LZW1" : "LZW");
  }
}

struct Packer {
  const char* name;
  std::function<Bytes(const Bytes&)> pack;
  TUnpackFn unpack;
};

const std::vector<Packer>& Packers() {
  static const std::vector<Packer> packers = {
      {"LZW", [](const Bytes& d) { return testkit::PackLzw(d); }, &UnpackLzw},
      {"LZW, small dictionary", [](const Bytes& d) { return testkit::PackLzw(d, 0x180); }, &UnpackLzw},
      {"LZW, never reset", [](const Bytes& d) { return testkit::PackLzw(d, 0); }, &UnpackLzw},
      {"LZW1", [](const Bytes& d) { return testkit::PackLzw1(d); }, &UnpackLzw1},
      {"LZW1, never reset", [](const Bytes& d) { return testkit::PackLzw1(d, 0); }, &UnpackLzw1},
      {"Huffman", &testkit::PackHuffman, &UnpackHuffman},
      {"DCL 1024", [](const Bytes& d) { return testkit::PackDcl(d, 4); }, &UnpackDcl},
      {"DCL 2048", [](const Bytes& d) { return testkit::PackDcl(d, 5); }, &UnpackDcl},
      {"DCL 4096", [](const Bytes& d) { return testkit::PackDcl(d, 6); }, &UnpackDcl},
      {"LZS", &testkit::PackLzs, &UnpackLzs},
  };
  return packers;
}

// Data that reaches every branch: nothing, one byte, long runs (codes used while being
// defined, the longest copies), text, every byte value (Huffman escapes), and enough noise
// to fill a 4096-code dictionary several times.
std::vector<std::pair<std::string, Bytes>> Samples() {
  std::mt19937 random(12345);
  Bytes noise(40000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random() % 40 + (random() % 8 == 0 ? random() % 216 : 0));
  Bytes all;
  for (int round = 0; round < 3; ++round)
    for (unsigned b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));
  std::string text;
  for (int i = 0; i < 200; ++i) text += "The door is locked. You see nothing special. " + std::to_string(i * 7);
  return {{"empty", {}},          {"one byte", {0x7F}},    {"run", Bytes(3000, 'a')},
          {"text", B(text)},      {"every byte", all},     {"noise", noise}};
}

TEST(RoundTrip, EveryPackerAndSampleComesBackExactly) {
  for (const Packer& p : Packers())
    for (const auto& [name, data] : Samples()) {
      const Bytes packed = p.pack(data);
      EXPECT_EQ(p.unpack(packed, data.size()), data) << p.name << " / " << name;
      EXPECT_EQ(p.unpack(packed, data.size() + 1), std::nullopt) << p.name << " / " << name << ": size + 1";
      if (!data.empty()) {
        EXPECT_EQ(p.unpack(packed, data.size() - 1), std::nullopt) << p.name << " / " << name << ": size - 1";
      }
    }
}

// Padding after a stream is read up to kUnusedTailBytes whole bytes, not one more; a stream
// cut short is refused.
TEST(RoundTrip, AcceptsPaddingUpToTheBoundAndRefusesCutStreams) {
  const Bytes data = B("A short script, a short script, a short script.");
  for (const Packer& p : Packers()) {
    Bytes packed = p.pack(data);
    const size_t length = packed.size();
    packed.resize(length + kUnusedTailBytes, 0);
    EXPECT_EQ(p.unpack(packed, data.size()), data) << p.name;
    packed.push_back(0);
    EXPECT_EQ(p.unpack(packed, data.size()), std::nullopt) << p.name << ": one byte too many";
    packed.resize(length / 2);
    EXPECT_EQ(p.unpack(packed, data.size()), std::nullopt) << p.name << ": cut in half";
  }
  const Bytes stored = B("stored");
  EXPECT_EQ(UnpackStored(stored, 6), stored);
  EXPECT_EQ(UnpackStored(stored, 5), std::nullopt);
  EXPECT_EQ(UnpackStored(stored, 7), std::nullopt);
}

TEST(Damage, EveryUnpackerRefusesOrFitsButNeverOverruns) {
  // Flipped bits at every position of packed text: each unpacker answers within its bounds
  // (ASan watches), and whatever it accepts has exactly the size asked for.
  const Bytes data = B("Damaged data must never be read past its end; damaged data must never crash.");
  for (const Packer& p : Packers()) {
    const Bytes packed = p.pack(data);
    for (size_t at = 0; at < packed.size(); ++at)
      for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
        Bytes damaged = packed;
        damaged[at] ^= flip;
        const auto out = p.unpack(damaged, data.size());
        if (out) {
          EXPECT_EQ(out->size(), data.size()) << p.name << " at " << at;
        }
      }
  }
  EXPECT_EQ(UnpackHuffman(Bytes{0, 0}, 0), std::nullopt) << "no nodes";
  EXPECT_EQ(UnpackHuffman(Bytes{3, 0, 0, 0x10}, 0), std::nullopt) << "node table cut short";
  EXPECT_EQ(UnpackHuffman(Bytes{1, 0, 0, 0x01, 0x00}, 1), std::nullopt) << "a step past the last node";
  // Two nodes, node 0 {0, 0x02}: bit 1 steps 2, onto the node count. Were the step taken,
  // "node 2" would be the stream's own bytes {0x80, 0x00}, a leaf 0x80, and the stream
  // would unpack to {0x80} (then bit 0 escapes to 0x100, the terminator).
  EXPECT_EQ(UnpackHuffman(Bytes{2, 0, 0, 0x02, 0, 0, 0x80, 0x00}, 1), std::nullopt) << "a step onto the node count";
  EXPECT_EQ(UnpackDcl(Bytes{1, 6, 0xFF}, 0), std::nullopt) << "Huffman-coded literals";
  EXPECT_EQ(UnpackDcl(Bytes{0, 7, 0xFF}, 0), std::nullopt) << "window size code 7";
  EXPECT_EQ(UnpackDcl(Bytes{0, 3, 0xFF}, 0), std::nullopt) << "window size code 3";
  // A copy before any output: distance 1 with nothing written.
  BitWriter dcl(false);
  dcl.Write(1, 1);
  dcl.Write(0b11, 2);  // length 3
  dcl.Write(0b11, 2);  // distance high bits 0
  dcl.Write(0, 6);
  Bytes noOutput = {0, 6};
  for (uint8_t b : dcl.Finish()) noOutput.push_back(b);
  EXPECT_EQ(UnpackDcl(noOutput, 3), std::nullopt);
  // A dictionary code as the first code.
  BitWriter lzw(false);
  lzw.Write(0x102, 9);
  lzw.Write(0x101, 9);
  EXPECT_EQ(UnpackLzw(lzw.Finish(), 2), std::nullopt);
}

// LZS lengths at the edges of their codes, each written bit by bit: 'x', then a copy of one
// byte back whose length code is given, then the end mark.
TEST(LzsLengths, EveryCodeFormGivesItsLengthAndAGroupOf1111GoesOn) {
  const struct {
    size_t length;
    std::vector<std::pair<uint32_t, unsigned>> code;  // bits, count
  } rows[] = {
      {2, {{0b00, 2}}},
      {4, {{0b10, 2}}},
      {5, {{0b1100, 4}}},
      {7, {{0b1110, 4}}},
      {8, {{0b1111, 4}, {0b0000, 4}}},
      {22, {{0b1111, 4}, {0b1110, 4}}},
      {23, {{0b1111, 4}, {0b1111, 4}, {0b0000, 4}}},
      {39, {{0b1111, 4}, {0b1111, 4}, {0b1111, 4}, {0b0001, 4}}},
  };
  for (const auto& row : rows) {
    BitWriter bits(true);
    bits.Write(0, 1);
    bits.Write('x', 8);
    bits.Write(0b11, 2);
    bits.Write(1, 7);
    for (const auto& [code, count] : row.code) bits.Write(code, count);
    bits.Write(0b11, 2);
    bits.Write(0, 7);
    const Bytes packed = bits.Finish();
    EXPECT_EQ(UnpackLzs(packed, row.length + 1), Bytes(row.length + 1, 'x')) << row.length;
    EXPECT_EQ(UnpackLzs(packed, row.length), std::nullopt) << row.length << ": a copy past the size asked for";
  }
}

TEST(LzsStreams, EndMarkAndOffsetsAtTheirEdges) {
  const auto stream = [](uint32_t offset, unsigned offsetBits, bool end = true) {
    BitWriter bits(true);
    for (const char c : std::string("AB")) {
      bits.Write(0, 1);
      bits.Write(static_cast<uint8_t>(c), 8);
    }
    bits.Write(1, 1);
    bits.Write(offsetBits == 7 ? 1 : 0, 1);
    bits.Write(offset, offsetBits);
    bits.Write(0b00, 2);  // length 2
    if (end) bits.Write(0b110000000, 9);
    return bits.Finish();
  };
  EXPECT_EQ(UnpackLzs(stream(2, 7), 4), B("ABAB")) << "an offset back to the first byte";
  EXPECT_EQ(UnpackLzs(stream(3, 7), 4), std::nullopt) << "an offset reaching before the start";
  EXPECT_EQ(UnpackLzs(stream(2, 11), 4), B("ABAB")) << "the 11-bit form";
  EXPECT_EQ(UnpackLzs(stream(3, 11), 4), std::nullopt) << "the 11-bit form before the start";
  EXPECT_EQ(UnpackLzs(stream(0, 11), 4), std::nullopt) << "an 11-bit offset of 0 is no end mark";
  EXPECT_EQ(UnpackLzs(stream(2, 7, false), 4), std::nullopt) << "no end mark";
  EXPECT_EQ(UnpackLzs(Bytes{0xC0, 0x00}, 0), Bytes{}) << "the end mark alone";
  EXPECT_EQ(UnpackLzs(Bytes{}, 0), std::nullopt) << "not even an end mark";
}

TEST(MethodNumbers, MeanWhatTheGenerationsMakeOfThem) {
  using U = TUnpacker;
  const struct {
    uint16_t method;
    std::vector<U> sci0, sci1;
  } rows[] = {
      {0, {U::Stored}, {U::Stored}},
      {1, {U::Lzw, U::Huffman}, {U::Huffman, U::Lzw}},
      {2, {U::Huffman, U::Lzw1}, {U::Lzw1, U::Huffman}},
      {3, {U::Lzw1}, {U::Lzw1}},
      {4, {U::Lzw1}, {U::Lzw1}},
      {5, {}, {}},
      {7, {}, {}},
      {8, {U::Dcl}, {U::Dcl}},
      {9, {}, {}},
      {17, {}, {}},
      {18, {U::Dcl}, {U::Dcl}},
      {19, {U::Dcl}, {U::Dcl}},
      {20, {U::Dcl}, {U::Dcl}},
      {21, {}, {}},
      {31, {}, {}},
      {32, {U::Lzs}, {U::Lzs}},
      {33, {}, {}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(UnpackersFor(row.method, THeaderKind::Sci0), row.sci0) << row.method;
    EXPECT_EQ(UnpackersFor(row.method, THeaderKind::Sci1), row.sci1) << row.method;
  }
  // Either meaning of 1 and 2 is found under either header.
  const Bytes data = B("SCI01 games use either meaning");
  for (const THeaderKind kind : {THeaderKind::Sci0, THeaderKind::Sci1}) {
    EXPECT_EQ(Unpack(1, kind, testkit::PackLzw(data), data.size()), data);
    EXPECT_EQ(Unpack(1, kind, testkit::PackHuffman(data), data.size()), data);
    EXPECT_EQ(Unpack(2, kind, testkit::PackHuffman(data), data.size()), data);
    EXPECT_EQ(Unpack(2, kind, testkit::PackLzw1(data), data.size()), data);
    EXPECT_EQ(Unpack(5, kind, data, data.size()), std::nullopt);
  }
}

}  // namespace
}  // namespace vl::resource
