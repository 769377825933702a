#pragma once
// The writer of one listing: text is gathered in a growing buffer and handed to its sink in
// large pieces. Hot fields have their own emitters (fixed-width hexadecimal and decimal);
// Printf formats straight into the buffer's end where a format string reads better.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/line_room.hpp"
#include "base/text_marks.hpp"

namespace vl {

// Where a listing's bytes go: a file, or memory in tests.
class TOutputSink {
 public:
  virtual ~TOutputSink() = default;
  // Appends bytes; false once anything failed.
  virtual bool Write(std::string_view bytes) = 0;
  // The same for the output's last bytes, which stay where they are, unchanged, until Close
  // returns, with kReadPast more bytes after them that may be read: a sink that keeps what it
  // was given may keep them there instead of a copy.
  static constexpr size_t kReadPast = 32;
  virtual bool WriteLast(std::string_view bytes) { return Write(bytes); }
  // Ends the output; true when every byte reached its place.
  virtual bool Close() = 0;
  // Where the writer of this output reports its marks; null (the rule) when nobody wants them.
  virtual TMarkSink* Marks() { return nullptr; }
};

// Collects everything in a string (tests, fuzzing).
class TStringSink : public TOutputSink {
 public:
  explicit TStringSink(std::string& target) : target_(target) {}
  bool Write(std::string_view bytes) override {
    target_.append(bytes);
    return true;
  }
  bool Close() override { return true; }

 private:
  std::string& target_;
};

// Takes everything and keeps nothing: the walk of a script whose listing is lost.
class TDiscardSink : public TOutputSink {
 public:
  bool Write(std::string_view) override { return true; }
  bool Close() override { return true; }
};

// How long a listing may grow: 64 bytes for each byte of the input it is made from, and
// 4 KiB besides. Well-formed files stay far below it (their listings are a few times their
// size); a hostile file that names one long text thousands of times is stopped by it.
inline constexpr uint64_t kListingBytesPerInputByte = 64;
inline constexpr uint64_t kListingAllowance = 4096;
inline constexpr uint64_t ListingLimit(uint64_t inputBytes) {
  return kListingBytesPerInputByte * inputBytes + kListingAllowance;
}

#if defined(__GNUC__)
#define VL_WRITER_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VL_WRITER_PRINTF(fmt, args)
#endif

namespace writer_detail {
inline constexpr char kUpperDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerDigits[] = "0123456789abcdef";
// Two-character texts: "00" to "99", and "00" to "FF".
struct TPairs {
  char text[512];
};
constexpr TPairs MakePairs(unsigned base) {
  constexpr char digits[] = "0123456789ABCDEF";
  TPairs pairs{};
  for (unsigned i = 0; i < base * base; ++i) {
    pairs.text[2 * i] = digits[i / base];
    pairs.text[2 * i + 1] = digits[i % base];
  }
  return pairs;
}
inline constexpr TPairs kDecimalPairs = MakePairs(10);
inline constexpr TPairs kHexPairs = MakePairs(16);
inline char* PutDigit(char* at, uint32_t value) {
  *at = kUpperDigits[value];
  return at + 1;
}
inline char* PutPair(char* at, const TPairs& pairs, uint32_t value) {
  std::memcpy(at, pairs.text + 2 * value, 2);
  return at + 2;
}
inline size_t HexDigitCount(uint32_t value) {
  size_t n = 1;
  while (value >>= 4) ++n;
  return n;
}
// The digits of any value, for the rare numbers outside 0..99999 ("%d").
char* WideDecAt(char* at, int64_t value);
// memcpy, with the short pieces that make up most of a listing copied inline.
inline void CopyBytes(char* to, const char* from, size_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0 && n < 4) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  } else if (n > 16) {
    std::memcpy(to, from, n);
  }
}
}  // namespace writer_detail

// A place in a listing's buffer with room reserved ahead of it, for lines whose fields have
// a known width; the compiler keeps it in a register. Its appends write without any check.
//
// The room contract: a cursor from TTextWriter::Reserve(n) may take at most n bytes of
// appends before it is handed back with Commit; one from ReserveRun(lineRoom, stop) may take
// lineRoom bytes for every line, and once Passed(stop) it must be committed before the next
// line begins. Every room size is in base/line_room.hpp. Nothing appended through a cursor
// is converted to CR LF. While a listing takes no more writes its cursors point at scratch
// space, and a Commit keeps nothing.
class TCursor {
 public:
  TCursor() = default;
  explicit TCursor(char* at) : at_(at) {}
  char* Address() const { return at_; }
  explicit operator bool() const { return at_ != nullptr; }
  // Whether the cursor has passed a run's stop (see TTextWriter::ReserveRun).
  bool Passed(uintptr_t stop) const { return reinterpret_cast<uintptr_t>(at_) > stop; }

  TCursor& Text(std::string_view text) {
    writer_detail::CopyBytes(at_, text.data(), text.size());
    at_ += text.size();
    return *this;
  }
  template <size_t N>
  TCursor& Text(const char (&literal)[N]) {
    std::memcpy(at_, literal, N - 1);
    at_ += N - 1;
    return *this;
  }
  TCursor& Char(char c) {
    *at_++ = c;
    return *this;
  }
  // "%02X" of a byte.
  TCursor& Hex2(uint8_t value) {
    at_ = writer_detail::PutPair(at_, writer_detail::kHexPairs, value);
    return *this;
  }
  // "%04X" of a value up to 0xFFFF.
  TCursor& Hex4(uint32_t value) {
    using writer_detail::kUpperDigits;
    at_[0] = kUpperDigits[value >> 12 & 0xF];
    at_[1] = kUpperDigits[value >> 8 & 0xF];
    at_[2] = kUpperDigits[value >> 4 & 0xF];
    at_[3] = kUpperDigits[value & 0xF];
    at_ += 4;
    return *this;
  }
  // "%X" (at most 8 characters).
  TCursor& Hex(uint32_t value) {
    using namespace writer_detail;
    if (value <= 0xFFFF) {
      // Two digits at a time, the way a 16-bit value is usually written.
      if (value > 0xFFF) at_ = PutPair(PutPair(at_, kHexPairs, value >> 8), kHexPairs, value & 0xFF);
      else if (value > 0xFF) at_ = PutPair(PutDigit(at_, value >> 8), kHexPairs, value & 0xFF);
      else if (value > 0xF) at_ = PutPair(at_, kHexPairs, value);
      else at_ = PutDigit(at_, value);
      return *this;
    }
    const size_t n = HexDigitCount(value);
    for (size_t i = n; i-- > 0; value >>= 4) at_[i] = kUpperDigits[value & 0xF];
    at_ += n;
    return *this;
  }
  // "%d" (at most 20 characters).
  TCursor& Dec(int64_t value) {
    if (value >= 0 && value < 100000) return SmallDec(static_cast<uint32_t>(value));
    at_ = writer_detail::WideDecAt(at_, value);
    return *this;
  }
  // "%u" of a value below 100000 (at most 5 characters), two digits at a time.
  TCursor& SmallDec(uint32_t value) {
    using namespace writer_detail;
    if (value < 10) at_ = PutDigit(at_, value);
    else if (value < 100) at_ = PutPair(at_, kDecimalPairs, value);
    else if (value < 1000) at_ = PutPair(PutDigit(at_, value / 100), kDecimalPairs, value % 100);
    else if (value < 10000) at_ = PutPair(PutPair(at_, kDecimalPairs, value / 100), kDecimalPairs, value % 100);
    else {
      at_ = PutDigit(at_, value / 10000);
      value %= 10000;
      at_ = PutPair(PutPair(at_, kDecimalPairs, value / 100), kDecimalPairs, value % 100);
    }
    return *this;
  }

 private:
  char* at_ = nullptr;
};

class TTextWriter {
 public:
  enum TLineEnd { leLf, leCrLf };

  TTextWriter() = default;
  ~TTextWriter();
  TTextWriter(const TTextWriter&) = delete;
  TTextWriter& operator=(const TTextWriter&) = delete;

  // Starts a listing into `sink`; a writer without a sink writes nowhere.
  void Open(std::unique_ptr<TOutputSink> sink, TLineEnd lineEnd = leLf);
  // Holds the listing to `bytes`: it ends with the last whole line that fits, and Cut()
  // tells the writers that nothing more is worth producing.
  void SetLimit(uint64_t bytes) {
    limit_ = bytes;
    MarkLimit();
  }
  // Whether the listing has passed its limit: asked once for every instruction, so it is
  // one comparison with the buffer address the limit falls on.
  bool Cut() const { return reinterpret_cast<uintptr_t>(next_) > limitAt_ || cut_; }

  // Format text: with CR LF line ends each '\n' becomes "\r\n".
  TTextWriter& Put(std::string_view text) {
    if (lineEnd_ == leLf) return Raw(text);
    return PutConverted(text);
  }
  // A string literal: its length is known without counting.
  template <size_t N>
  TTextWriter& Put(const char (&literal)[N]) {
    return Put(std::string_view(literal, N - 1));
  }
  TTextWriter& Put(const char* text) { return Put(std::string_view(text)); }
  TTextWriter& Put(char c) {
    if (c == '\n' && lineEnd_ == leCrLf) return PutConverted(std::string_view("\n", 1));
    if (char* at = Room(1)) {
      *at = c;
      next_ = at + 1;
    }
    return *this;
  }
  // Bytes as they are, whatever the line end (names read from the game's files).
  TTextWriter& Raw(std::string_view bytes) {
    if (char* at = Room(bytes.size())) {
      CopyBytes(at, bytes.data(), bytes.size());
      next_ = at + bytes.size();
    }
    return *this;
  }

  // Upper-case hexadecimal with at least `width` digits, zero-padded ("%0*X").
  TTextWriter& Hex(uint32_t value, int width = 0) {
    if (width == 4 && value <= 0xFFFF) {
      if (char* at = Room(4)) next_ = TCursor(at).Hex4(value).Address();
      return *this;
    }
    return ZeroPaddedHex(value, width, writer_detail::kUpperDigits);
  }
  // Lower-case hexadecimal with at least `width` digits, zero-padded ("%0*x").
  TTextWriter& HexLower(uint32_t value, int width) { return ZeroPaddedHex(value, width, writer_detail::kLowerDigits); }
  // Upper-case hexadecimal, left-aligned in `width` characters ("%-*X").
  TTextWriter& HexLeft(uint32_t value, int width);
  // Decimal ("%d", "%u"), zero-padded to `width` digits when asked ("%0*d").
  TTextWriter& Dec(int64_t value, int width = 0) {
    // Most numbers in a listing are 16-bit values without padding.
    if (width <= 1 && value >= 0 && value < 100000) {
      if (char* at = Room(5)) next_ = TCursor(at).SmallDec(static_cast<uint32_t>(value)).Address();
      return *this;
    }
    if (width == 2 && value >= 10 && value < 100) {
      if (char* at = Room(2)) next_ = TCursor(at).SmallDec(static_cast<uint32_t>(value)).Address();
      return *this;
    }
    return WideDec(value, width);
  }
  // Decimal left-aligned in `width` characters ("%-*d").
  TTextWriter& DecLeft(int64_t value, int width);
  TTextWriter& Printf(const char* fmt, ...) VL_WRITER_PRINTF(2, 3);

  // Cursors for lines of fields of known width (TCursor states the room contract):
  // Reserve(n) gives room for n bytes (at most kMaxReserve) and Commit keeps what was
  // appended up to the cursor's place.
  TCursor Reserve(size_t n) {
    if (char* at = Room(n)) return TCursor(at);
    return TCursor(scratch_);
  }
  void Commit(TCursor end) {
    // An active writer always has room after Reserve; an inactive one never has.
    if (next_ != end_) next_ = end.Address();
  }
  // Room for a run of lines, each of up to `lineRoom` bytes (at most kMaxReserve), written
  // through one cursor without a Commit between them. Returns the cursor as Reserve does,
  // and sets `stop`: once the cursor has Passed(stop) the run must Commit before its next
  // line, because the room is used up or the line just written ends past the listing's
  // limit (Cut() holds once it is committed). Over scratch space every line commits.
  TCursor ReserveRun(size_t lineRoom, uintptr_t& stop) {
    const TCursor at = Reserve(lineRoom);
    const auto cursor = reinterpret_cast<uintptr_t>(at.Address());
    if (at.Address() != next_) {
      stop = cursor - 1;
    } else {
      const auto roomEnd = reinterpret_cast<uintptr_t>(end_) - lineRoom;
      stop = roomEnd < limitAt_ ? roomEnd : limitAt_;
    }
    return at;
  }

  // The sink that takes this listing's marks (its output's, TOutputSink::Marks), or null.
  TMarkSink* Marks() const { return marks_; }
  // The place in the file of the byte a cursor of this writer stands on (UINT64_MAX for one
  // over scratch space), and (with a mark sink) of the next byte written.
  uint64_t OffsetOf(const char* at) const {
    const auto start = reinterpret_cast<uintptr_t>(buffer_.get());
    const auto a = reinterpret_cast<uintptr_t>(at);
    return start != 0 && a >= start && a - start <= capacity_ ? written_ + (a - start) : UINT64_MAX;
  }
  uint64_t Offset() const { return next_ ? OffsetOf(next_) : written_; }
  // Reports a mark over [begin, end) of the file, when anyone takes marks. A mark over text
  // the listing did not keep (past its limit, after a Drop) lies at or past the file's end.
  void Mark(uint64_t begin, uint64_t end, TMarkKind kind, uint32_t value = 0, uint32_t extra = 0) const {
    if (marks_) Gather(TTextMark{begin, end, value, extra, kind});
  }
  // The same over the text written since `begin`.
  void MarkSince(uint64_t begin, TMarkKind kind, uint32_t value = 0, uint32_t extra = 0) const {
    Mark(begin, Offset(), kind, value, extra);
  }
  // A mark over the `length` bytes that begin `skip` bytes past the next one written: what the
  // writer is about to write. Without a mark sink this is one test, so the writers of a run
  // without a site pay no more for their marks.
  void MarkAhead(uint64_t skip, uint64_t length, TMarkKind kind, uint32_t value = 0, uint32_t extra = 0) const {
    if (marks_) [[unlikely]] {
      const uint64_t begin = Offset() + skip;
      Gather(TTextMark{begin, begin + length, value, extra, kind});
    }
  }

  // Ends the listing as it stands: what was written so far is kept, every later write of
  // this listing vanishes. Returns whether everything so far reached the sink.
  bool Drop();
  // Hands the rest to the sink and closes it; false when any byte did not arrive.
  bool Finish();

 private:
  // The buffer is handed to the sink whenever it is full, so the sink sees pieces of
  // this size (a longer single piece grows the buffer to fit it).
  static constexpr size_t kBufferSize = 1 << 16;
  // Widest field an emitter writes: 20 digits and a sign, padded to at most this width.
  static constexpr int kMaxFieldWidth = 32;

  // Room for `n` more bytes at the buffer's end, or null while the listing takes no more
  // writes. Every write goes through it: while the writer is inactive its room is held at
  // zero, so the check for "full" is the only one on the fast path.
  char* Room(size_t n) {
    if (static_cast<size_t>(end_ - next_) >= n) return next_;
    return MakeRoom(n);
  }
  char* MakeRoom(size_t n);
  static void CopyBytes(char* to, const char* from, size_t n) { writer_detail::CopyBytes(to, from, n); }
  TTextWriter& WideDec(int64_t value, int width);
  size_t Buffered() const { return static_cast<size_t>(next_ - buffer_.get()); }
  void Deactivate() { end_ = next_; }
  TTextWriter& PutConverted(std::string_view text);
  TTextWriter& ZeroPaddedHex(uint32_t value, int width, const char* digitSet) {
    // Eight digits at most, and a zero-padded field of `width`.
    const size_t n = HexDigitCount(value);
    const size_t field = width > 0 && static_cast<size_t>(width) > n ? static_cast<size_t>(width) : n;
    if (field > kMaxFieldWidth) return WideHex(value, width, digitSet);
    if (char* at = Room(field)) {
      char* p = at + field;
      do {
        *--p = digitSet[value & 0xF];
        value >>= 4;
      } while (value != 0);
      while (p > at) *--p = '0';
      next_ = at + field;
    }
    return *this;
  }
  static size_t HexDigitCount(uint32_t value) { return writer_detail::HexDigitCount(value); }
  TTextWriter& WideHex(uint32_t value, int width, const char* digitSet);
  // `last`: nothing more is written before the sink closes (its bytes stay for WriteLast).
  bool Flush(bool last = false);
  // Works out limitAt_ again; after every change of buffer_, written_ or limit_.
  void MarkLimit() {
    // The address in the buffer past which written_ + Buffered() > limit_ (one below the
    // buffer's start once that holds for every address; a writer with bytes written has a
    // buffer, so the start is above zero then).
    const auto start = reinterpret_cast<uintptr_t>(buffer_.get());
    if (limit_ < written_)
      limitAt_ = start - 1;
    else if (limit_ - written_ > UINTPTR_MAX - start)
      limitAt_ = UINTPTR_MAX;
    else
      limitAt_ = start + static_cast<uintptr_t>(limit_ - written_);
  }
  bool Active() const { return sink_ && !dropped_ && !cut_; }

  std::unique_ptr<char[]> buffer_;
  char scratch_[kMaxReserve];  // where Reserve points while the listing takes no more
  size_t capacity_ = 0;
  char* next_ = nullptr;  // end of the text gathered so far
  char* end_ = nullptr;   // end of the room writes may use; == next_ while inactive
  uint64_t written_ = 0;  // bytes handed to the sink
  uint64_t limit_ = UINT64_MAX;
  uintptr_t limitAt_ = UINTPTR_MAX;
  std::unique_ptr<TOutputSink> sink_;
  TMarkSink* marks_ = nullptr;  // the sink's, while it is open
  // Marks go to the sink in batches, which it takes with one call.
  static constexpr size_t kMarkBatch = 256;
  void Gather(const TTextMark& mark) const {
    if (gathered_ == kMarkBatch) FlushMarks();
    markBatch_[gathered_++] = mark;
  }
  void FlushMarks() const;
  mutable std::unique_ptr<TTextMark[]> markBatch_;
  mutable size_t gathered_ = 0;
  TLineEnd lineEnd_ = leLf;
  bool dropped_ = false;
  bool cut_ = false;  // the limit was reached: nothing more is written
  bool failed_ = false;
  bool dropResult_ = true;
};

// What `write` writes to a writer of its own, as a string: the text forms of the writers.
template <typename F>
std::string WrittenText(F&& write) {
  std::string text;
  TTextWriter out;
  out.Open(std::make_unique<TStringSink>(text));
  write(out);
  out.Finish();
  return text;
}

}  // namespace vl
