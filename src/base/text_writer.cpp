#include "base/text_writer.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace vl {
namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

// The digits of value in base 16, most significant first, into the end of `out`.
size_t HexDigits(char (&out)[8], uint32_t value, const char* digits) {
  size_t n = 0;
  do {
    out[7 - n++] = digits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  return n;
}

// "-" and the digits of value in base 10 into the end of `out`; returns how many digits.
size_t DecDigits(char (&out)[24], int64_t value, bool& negative) {
  negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  size_t n = 0;
  do {
    out[23 - n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  return n;
}

}  // namespace

TTextWriter::~TTextWriter() {
  if (sink_) Finish();
}

void TTextWriter::Open(std::unique_ptr<TOutputSink> sink, TLineEnd lineEnd) {
  if (sink_) Finish();
  buffer_.clear();
  sink_ = std::move(sink);
  lineEnd_ = lineEnd;
  written_ = 0;
  limit_ = UINT64_MAX;
  cut_ = false;
  dropped_ = false;
  failed_ = false;
  dropResult_ = true;
}

TTextWriter& TTextWriter::PutConverted(std::string_view text) {
  if (!Active()) return *this;
  size_t start = 0;
  for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', start)) {
    buffer_.append(text.substr(start, i - start)).append("\r\n");
    start = i + 1;
  }
  buffer_.append(text.substr(start));
  Spill();
  return *this;
}

TTextWriter& TTextWriter::ZeroPaddedHex(uint32_t value, int width, const char* digitSet) {
  if (!Active()) return *this;
  char digits[8];
  const size_t n = HexDigits(digits, value, digitSet);
  if (width > 0 && static_cast<size_t>(width) > n) buffer_.append(static_cast<size_t>(width) - n, '0');
  buffer_.append(digits + 8 - n, n);
  return *this;
}

TTextWriter& TTextWriter::Hex(uint32_t value, int width) { return ZeroPaddedHex(value, width, kUpperDigits); }

TTextWriter& TTextWriter::HexLower(uint32_t value, int width) {
  return ZeroPaddedHex(value, width, kLowerDigits);
}

TTextWriter& TTextWriter::HexLeft(uint32_t value, int width) {
  if (!Active()) return *this;
  char digits[8];
  const size_t n = HexDigits(digits, value, kUpperDigits);
  buffer_.append(digits + 8 - n, n);
  if (width > 0 && static_cast<size_t>(width) > n) buffer_.append(static_cast<size_t>(width) - n, ' ');
  return *this;
}

TTextWriter& TTextWriter::Dec(int64_t value, int width) {
  if (!Active()) return *this;
  char digits[24];
  bool negative = false;
  const size_t n = DecDigits(digits, value, negative);
  if (negative) buffer_.push_back('-');
  // printf's "%03d" counts the sign in the width.
  const size_t used = n + (negative ? 1 : 0);
  if (width > 0 && static_cast<size_t>(width) > used) buffer_.append(static_cast<size_t>(width) - used, '0');
  buffer_.append(digits + 24 - n, n);
  return *this;
}

TTextWriter& TTextWriter::DecLeft(int64_t value, int width) {
  if (!Active()) return *this;
  const size_t before = buffer_.size();
  Dec(value);
  const size_t used = buffer_.size() - before;
  if (width > 0 && static_cast<size_t>(width) > used) buffer_.append(static_cast<size_t>(width) - used, ' ');
  return *this;
}

TTextWriter& TTextWriter::Printf(const char* fmt, ...) {
  if (!Active()) return *this;
  // Formatted straight into room at the buffer's end; a piece longer than the room is
  // formatted again once the buffer has grown to fit it. The room is made by resizing,
  // which fills it, so it is a line's worth, not the buffer's spare capacity.
  const size_t at = buffer_.size();
  constexpr size_t room = 256;
  buffer_.resize(at + room);
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int needed = std::vsnprintf(buffer_.data() + at, room + 1, fmt, args);
  va_end(args);
  if (needed < 0) {
    buffer_.resize(at);
  } else if (static_cast<size_t>(needed) <= room) {
    buffer_.resize(at + static_cast<size_t>(needed));
  } else {
    buffer_.resize(at + static_cast<size_t>(needed));
    std::vsnprintf(buffer_.data() + at, static_cast<size_t>(needed) + 1, fmt, again);
  }
  va_end(again);
  if (lineEnd_ == leCrLf && needed > 0) {
    // Format text: its line ends become CR LF.
    const std::string piece = buffer_.substr(at);
    buffer_.resize(at);
    PutConverted(piece);
  }
  Spill();
  return *this;
}

void TTextWriter::Spill() {
  if (buffer_.size() >= kSpillSize) Flush();
}

bool TTextWriter::Flush() {
  if (!sink_) return !failed_;
  if (Cut()) {
    // Past the limit: keep the whole lines that fit, drop everything after them for good.
    const uint64_t left = limit_ > written_ ? limit_ - written_ : 0;
    const size_t room = static_cast<size_t>(std::min<uint64_t>(left, buffer_.size()));
    size_t keep = 0;
    if (room > 0 && !cut_) {
      const size_t lineEnd = buffer_.rfind('\n', room - 1);
      keep = lineEnd == std::string::npos ? 0 : lineEnd + 1;
    }
    buffer_.resize(keep);
    if (!buffer_.empty() && !sink_->Write(buffer_)) failed_ = true;
    buffer_.clear();
    cut_ = true;  // later writes vanish
    return !failed_;
  }
  if (!buffer_.empty() && !sink_->Write(buffer_)) failed_ = true;
  written_ += buffer_.size();
  buffer_.clear();
  return !failed_;
}

bool TTextWriter::Drop() {
  if (dropped_) return dropResult_;
  dropResult_ = Finish();
  dropped_ = true;
  return dropResult_;
}

bool TTextWriter::Finish() {
  if (dropped_) return dropResult_;
  if (!sink_) return !failed_;
  Flush();
  if (!sink_->Close()) failed_ = true;
  sink_.reset();
  return !failed_;
}

}  // namespace vl
