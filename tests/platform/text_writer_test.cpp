// The listing writer's emitters give exactly what printf gives for the listing formats, at
// the edges of their fields and of their types; format text and name bytes keep their own
// line ends; a listing held to a limit ends with its last whole line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/format.hpp"
#include "base/text_writer.hpp"

namespace vl::test {
namespace {

std::string Written(const std::function<void(TTextWriter&)>& write,
                    TTextWriter::TLineEnd lineEnd = TTextWriter::leLf) {
  std::string text;
  TTextWriter out;
  out.Open(std::make_unique<TStringSink>(text), lineEnd);
  write(out);
  EXPECT_TRUE(out.Finish());
  return text;
}

template <typename... Args>
std::string Printf(const char* format, Args... args) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

TEST(TextWriter, EmittersMatchPrintf) {
  const int64_t values[] = {0, 1, 9, 10, 15, 16, 99, 100, 255, 256, 999, 1000, 4095, 4096,
                            9999, 10000, 65535, 65536, 99999, 100000, -1, -9, -10, -99, -100, -128, -32768};
  for (const int64_t v : values) {
    SCOPED_TRACE(v);
    const auto i = static_cast<int>(v);
    const auto u = static_cast<unsigned>(v);
    EXPECT_EQ(Written([&](TTextWriter& o) { o.Hex(u, 4); }), Printf("%04X", u));
    EXPECT_EQ(Written([&](TTextWriter& o) { o.Hex(u); }), Printf("%X", u));
    EXPECT_EQ(Written([&](TTextWriter& o) { o.Commit(o.Reserve(16).Hex(u)); }), Printf("%X", u));
    EXPECT_EQ(Written([&](TTextWriter& o) { o.Commit(o.Reserve(24).Dec(i)); }), Printf("%d", i));
    EXPECT_EQ(Written([&](TTextWriter& o) { o.Hex(u, 2); }), Printf("%02X", u));
    EXPECT_EQ(Written([&](TTextWriter& o) { o.HexLower(u, 4); }), Printf("%04x", u));
    EXPECT_EQ(Written([&](TTextWriter& o) { o.HexLeft(u, 4); }), Printf("%-4X", u));
    EXPECT_EQ(Written([&](TTextWriter& o) { o.Dec(i); }), Printf("%d", i));
    EXPECT_EQ(Written([&](TTextWriter& o) { o.Dec(u); }), Printf("%u", u));
    EXPECT_EQ(Written([&](TTextWriter& o) { o.Dec(i, 2); }), Printf("%02d", i));
    EXPECT_EQ(Written([&](TTextWriter& o) { o.Dec(i, 3); }), Printf("%03d", i));
    EXPECT_EQ(Written([&](TTextWriter& o) { o.Dec(i, 4); }), Printf("%04d", i));
    EXPECT_EQ(Written([&](TTextWriter& o) { o.DecLeft(i, 4); }), Printf("%-4d", i));
    EXPECT_EQ(Written([&](TTextWriter& o) { o.DecLeft(i, 5); }), Printf("%-5d", i));
    EXPECT_EQ(Written([&](TTextWriter& o) { o.Printf("$%-4X (%-5d)", u, i); }), Printf("$%-4X (%-5d)", u, i));
    EXPECT_EQ(NumberedName("script.", u, ".sca"), Printf("script.%03u.sca", u));
  }
}

TEST(TextWriter, OnlyFormatTextGetsCrLf) {
  const std::string name = "a\nb\rc";
  EXPECT_EQ(Written([&](TTextWriter& o) { o.Put("x\n").Raw(name).Put('\n').Printf("%d\n", 7); },
                    TTextWriter::leCrLf),
            "x\r\na\nb\rc\r\n7\r\n");
  EXPECT_EQ(Written([&](TTextWriter& o) { o.Put("x\n").Raw(name); }), "x\na\nb\rc");
}

TEST(TextWriter, LongPiecesAndLargeListingsArriveWhole) {
  const std::string piece(300, 'p');  // longer than Printf's first try
  EXPECT_EQ(Written([&](TTextWriter& o) { o.Printf("<%s>", piece.c_str()); }), "<" + piece + ">");
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(Written([&](TTextWriter& o) {
              for (int i = 0; i < 20000; ++i) o.Put("line ").Dec(i).Put('\n');
            }),
            expected);
}

TEST(TextWriter, ALimitEndsTheListingWithItsLastWholeLine) {
  const std::string text = Written([&](TTextWriter& o) {
    o.SetLimit(10);
    o.Put("1234\n");
    EXPECT_FALSE(o.Cut());
    o.Put("5678\n");  // exactly at the limit
    EXPECT_FALSE(o.Cut());
    o.Put("9");
    EXPECT_TRUE(o.Cut());
    o.Put("\nmore\n");
  });
  EXPECT_EQ(text, "1234\n5678\n");
}

// Lines written the way the disassembler writes instruction lines: either each through its
// own Reserve and Commit, asking Cut() before each, or in runs through one cursor that is
// committed (and Cut() asked) only once the run's stop is passed. Both must give the same
// text and stop after the same line.
struct TLinesWritten {
  std::string text;
  int lines = 0;  // how many were produced before the writer said to stop
};
TLinesWritten WriteLines(bool inRuns, uint64_t limit, bool dropFirst = false) {
  constexpr size_t kLineRoom = 80;
  constexpr int kLines = 9000;  // about 270 KB: several of the writer's buffers
  TLinesWritten result;
  TTextWriter out;
  out.Open(std::make_unique<TStringSink>(result.text));
  out.SetLimit(limit);
  if (dropFirst) out.Drop();
  const auto put = [](TCursor at, int i) {
    at.Text("line ").Dec(i).Char(' ');
    const size_t pad = static_cast<size_t>(i % 61);
    std::memset(at.Address(), 'x', pad);
    return TCursor(at.Address() + pad).Char('\n');
  };
  TCursor at;
  uintptr_t stop = 0;
  for (int i = 0; i < kLines; ++i) {
    if (!inRuns) {
      if (out.Cut()) break;
      out.Commit(put(out.Reserve(kLineRoom), i));
    } else {
      if (!at) {
        if (out.Cut()) break;
        at = out.ReserveRun(kLineRoom, stop);
      }
      at = put(at, i);
      if (at.Passed(stop)) {
        out.Commit(at);
        at = TCursor();
      }
    }
    ++result.lines;
  }
  if (at) out.Commit(at);
  out.Finish();
  return result;
}

TEST(TextWriter, ARunOfLinesThroughOneCursorWritesAndStopsAsLineByLineWriting) {
  const std::string whole = WriteLines(false, UINT64_MAX).text;
  ASSERT_GT(whole.size(), 4u * 65536);
  // Limits on either side of line ends: the first line's, one near the end of the writer's
  // first buffer, and one far into the listing.
  std::vector<uint64_t> limits = {0, UINT64_MAX};
  for (const size_t near : {size_t{1}, size_t{65536}, size_t{200000}}) {
    const size_t lineEnd = whole.find('\n', near - 1) + 1;
    for (const uint64_t limit : {lineEnd - 1, lineEnd, lineEnd + 1}) limits.push_back(limit);
  }
  for (const uint64_t limit : limits) {
    SCOPED_TRACE(limit);
    const TLinesWritten byLine = WriteLines(false, limit), inRuns = WriteLines(true, limit);
    EXPECT_EQ(inRuns.text, byLine.text);
    EXPECT_EQ(inRuns.lines, byLine.lines);
    EXPECT_LE(inRuns.text.size(), limit);
  }
  EXPECT_EQ(WriteLines(true, UINT64_MAX).text, whole);
  // A dropped listing keeps nothing and never stops the writer's caller.
  const TLinesWritten dropped = WriteLines(true, UINT64_MAX, true);
  EXPECT_EQ(dropped.text, "");
  EXPECT_EQ(dropped.lines, WriteLines(false, UINT64_MAX, true).lines);
}

TEST(TextWriter, DropKeepsWhatWasWrittenAndIgnoresTheRest) {
  EXPECT_EQ(Written([&](TTextWriter& o) {
              o.Put("kept\n");
              EXPECT_TRUE(o.Drop());
              o.Put("gone\n");
            }),
            "kept\n");
}

// A listing's last bytes go to WriteLast and stay where they are, with kReadPast bytes after
// them that may be read, until Close returns: whether the listing fits the buffer or not, and
// when it is dropped; the text arrives whole all the same.
TEST(TextWriter, TheLastBytesStayWhereTheyAreUntilTheSinkCloses) {
  struct TKeptSink : TOutputSink {
    std::string& text;
    int& lastWrites;
    bool& unchanged;
    std::string_view last;
    std::string seen;  // the last bytes and those after them, when they were given
    TKeptSink(std::string& t, int& n, bool& u) : text(t), lastWrites(n), unchanged(u) {}
    bool Write(std::string_view bytes) override {
      EXPECT_EQ(lastWrites, 0) << "a write after the last";
      text.append(bytes);
      return true;
    }
    bool WriteLast(std::string_view bytes) override {
      text.append(bytes);
      last = bytes;
      seen.assign(bytes.data(), bytes.size() + kReadPast);
      ++lastWrites;
      return true;
    }
    bool Close() override {
      unchanged = std::string_view(last.data(), last.size() + kReadPast) == seen;
      return true;
    }
  };
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "line " + std::to_string(i) + "\n";
  const struct {
    const char* what;
    std::function<void(TTextWriter&)> write;
    std::string expected;
  } cases[] = {
      {"one piece", [](TTextWriter& o) { o.Put("one line\n"); }, "one line\n"},
      {"past the buffer", [](TTextWriter& o) { for (int i = 0; i < 20000; ++i) o.Put("line ").Dec(i).Put('\n'); }, many},
      {"dropped", [](TTextWriter& o) { o.Put("kept\n"); o.Drop(); o.Put("gone\n"); }, "kept\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    int lastWrites = 0;
    bool unchanged = false;
    TTextWriter out;
    out.Open(std::make_unique<TKeptSink>(text, lastWrites, unchanged), TTextWriter::leLf);
    c.write(out);
    EXPECT_TRUE(out.Finish());
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(lastWrites, 1);
    EXPECT_TRUE(unchanged);
  }
}

}  // namespace
}  // namespace vl::test

namespace vl {
namespace {

// Messages are formatted on the stack up to 255 characters and on the heap past that: both
// sides of the edge, and well past it, come out whole.
TEST(Format, MessagesAroundTheStackBuffersSizeComeOutWhole) {
  for (const size_t length : {size_t{254}, size_t{255}, size_t{256}, size_t{257}, size_t{300}}) {
    SCOPED_TRACE(length);
    const std::string body(length - 4, 'm');
    const std::string text = Format("%s%04X", body.c_str(), 0xBEEFu);
    EXPECT_EQ(text.size(), length);
    EXPECT_EQ(text, body + "BEEF");
  }
}

}  // namespace
}  // namespace vl
