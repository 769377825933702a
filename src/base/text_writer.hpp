#pragma once
// The writer of one listing: text is gathered in a growing buffer and handed to its sink in
// large pieces. Hot fields have their own emitters (fixed-width hexadecimal and decimal);
// Printf formats straight into the buffer's end where a format string reads better.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vl {

// Where a listing's bytes go: a file, or memory in tests.
class TOutputSink {
 public:
  virtual ~TOutputSink() = default;
  // Appends bytes; false once anything failed.
  virtual bool Write(std::string_view bytes) = 0;
  // Ends the output; true when every byte reached its place.
  virtual bool Close() = 0;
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

class TTextWriter {
 public:
  enum TLineEnd { leLf, leCrLf };

  TTextWriter() = default;
  ~TTextWriter();
  TTextWriter(const TTextWriter&) = delete;
  TTextWriter& operator=(const TTextWriter&) = delete;

  // Starts a listing into `sink`; a writer without a sink writes nowhere.
  void Open(std::unique_ptr<TOutputSink> sink, TLineEnd lineEnd = leLf);
  bool IsOpen() const { return sink_ != nullptr; }
  // Holds the listing to `bytes`: it ends with the last whole line that fits, and Cut()
  // tells the writers that nothing more is worth producing.
  void SetLimit(uint64_t bytes) { limit_ = bytes; }
  bool Cut() const { return cut_ || written_ + buffer_.size() > limit_; }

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
    if (Active()) buffer_.push_back(c);
    return *this;
  }
  // Bytes as they are, whatever the line end (names read from the game's files).
  TTextWriter& Raw(std::string_view bytes) {
    if (Active()) {
      buffer_.append(bytes);
      if (buffer_.size() >= kSpillSize) Flush();
    }
    return *this;
  }

  // Upper-case hexadecimal with at least `width` digits, zero-padded ("%0*X").
  TTextWriter& Hex(uint32_t value, int width = 0);
  // Lower-case hexadecimal with at least `width` digits, zero-padded ("%0*x").
  TTextWriter& HexLower(uint32_t value, int width);
  // Upper-case hexadecimal, left-aligned in `width` characters ("%-*X").
  TTextWriter& HexLeft(uint32_t value, int width);
  // Decimal ("%d", "%u"), zero-padded to `width` digits when asked ("%0*d").
  TTextWriter& Dec(int64_t value, int width = 0);
  // Decimal left-aligned in `width` characters ("%-*d").
  TTextWriter& DecLeft(int64_t value, int width);
  TTextWriter& Printf(const char* fmt, ...) VL_WRITER_PRINTF(2, 3);

  // Ends the listing as it stands: what was written so far is kept, every later write of
  // this listing vanishes. Returns whether everything so far reached the sink.
  bool Drop();
  bool Dropped() const { return dropped_; }
  // Hands the rest to the sink and closes it; false when any byte did not arrive.
  bool Finish();

 private:
  static constexpr size_t kSpillSize = 1 << 16;
  TTextWriter& PutConverted(std::string_view text);
  TTextWriter& ZeroPaddedHex(uint32_t value, int width, const char* digitSet);
  void Spill();  // hands the buffer to the sink when it has grown large
  bool Flush();
  bool Active() const { return sink_ && !dropped_ && !cut_; }

  std::string buffer_;
  uint64_t written_ = 0;           // bytes handed to the sink
  uint64_t limit_ = UINT64_MAX;
  std::unique_ptr<TOutputSink> sink_;
  TLineEnd lineEnd_ = leLf;
  bool dropped_ = false;
  bool cut_ = false;  // the limit was reached: nothing more is written
  bool failed_ = false;
  bool dropResult_ = true;
};

}  // namespace vl
