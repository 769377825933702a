#include "base/text_writer.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace vl {
namespace {

// The digits of value's magnitude in base 10 into the end of `out`; returns how many.
size_t DecDigits(char (&out)[24], int64_t value, bool& negative) {
  negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  size_t n = 0;
  while (magnitude >= 100) {
    const size_t pair = static_cast<size_t>(magnitude % 100) * 2;
    magnitude /= 100;
    out[23 - n++] = writer_detail::kDecimalPairs.text[pair + 1];
    out[23 - n++] = writer_detail::kDecimalPairs.text[pair];
  }
  if (magnitude >= 10) {
    const size_t pair = static_cast<size_t>(magnitude) * 2;
    out[23 - n++] = writer_detail::kDecimalPairs.text[pair + 1];
    out[23 - n++] = writer_detail::kDecimalPairs.text[pair];
  } else {
    out[23 - n++] = static_cast<char>('0' + magnitude);
  }
  return n;
}

}  // namespace

TTextWriter::~TTextWriter() {
  if (sink_) Finish();
}

void TTextWriter::Open(std::unique_ptr<TOutputSink> sink, TLineEnd lineEnd) {
  if (sink_) Finish();
  next_ = buffer_.get();
  Deactivate();  // the first write makes the room (and the buffer, the first time)
  sink_ = std::move(sink);
  marks_ = sink_ ? sink_->Marks() : nullptr;
  gathered_ = 0;
  if (marks_ && !markBatch_) markBatch_ = std::make_unique<TTextMark[]>(kMarkBatch);
  lineEnd_ = lineEnd;
  written_ = 0;
  limit_ = UINT64_MAX;
  MarkLimit();
  cut_ = false;
  dropped_ = false;
  failed_ = false;
  dropResult_ = true;
}

char* TTextWriter::MakeRoom(size_t n) {
  if (!Active()) {
    Deactivate();
    return nullptr;
  }
  if (Buffered() > 0) {
    // Full: what is gathered goes to the sink first.
    Flush();
    if (!Active()) {
      Deactivate();
      return nullptr;
    }
  }
  if (capacity_ < std::max(n, kBufferSize)) {
    capacity_ = std::max(n, kBufferSize);
    // The bytes a sink may read past the last ones it is given (WriteLast).
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_ + TOutputSink::kReadPast);
    MarkLimit();
  }
  next_ = buffer_.get();
  end_ = next_ + capacity_;
  return next_;
}

TTextWriter& TTextWriter::PutConverted(std::string_view text) {
  // The pieces are short: looked through a byte at a time.
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    Raw(text.substr(start, i - start)).Raw("\r\n");
    start = i + 1;
  }
  return Raw(text.substr(start));
}

TTextWriter& TTextWriter::WideHex(uint32_t value, int width, const char* digitSet) {
  const size_t n = HexDigitCount(value);
  for (size_t i = n; i < static_cast<size_t>(width); ++i) Put('0');
  for (size_t i = n; i-- > 0;) Put(digitSet[(value >> (4 * i)) & 0xF]);
  return *this;
}

TTextWriter& TTextWriter::HexLeft(uint32_t value, int width) {
  ZeroPaddedHex(value, 0, writer_detail::kUpperDigits);
  for (size_t i = HexDigitCount(value); i < static_cast<size_t>(std::max(width, 0)); ++i) Put(' ');
  return *this;
}

TTextWriter& TTextWriter::WideDec(int64_t value, int width) {
  char digits[24];
  bool negative = false;
  const size_t n = DecDigits(digits, value, negative);
  // printf's "%03d" counts the sign in the width.
  const size_t used = n + (negative ? 1 : 0);
  const size_t field = width > 0 && static_cast<size_t>(width) > used ? static_cast<size_t>(width) : used;
  if (char* at = Room(field)) {
    char* p = at;
    if (negative) *p++ = '-';
    for (size_t pad = field - used; pad > 0; --pad) *p++ = '0';
    std::memcpy(p, digits + 24 - n, n);
    next_ = at + field;
  }
  return *this;
}

char* writer_detail::WideDecAt(char* at, int64_t value) {
  char digits[24];
  bool negative = false;
  const size_t n = DecDigits(digits, value, negative);
  if (negative) *at++ = '-';
  std::memcpy(at, digits + 24 - n, n);
  return at + n;
}

TTextWriter& TTextWriter::DecLeft(int64_t value, int width) {
  char digits[24];
  bool negative = false;
  const size_t used = DecDigits(digits, value, negative) + (negative ? 1 : 0);
  Dec(value);
  for (size_t i = used; i < static_cast<size_t>(std::max(width, 0)); ++i) Put(' ');
  return *this;
}

TTextWriter& TTextWriter::Printf(const char* fmt, ...) {
  // Formatted straight into room at the buffer's end (a line's worth, and its zero); a
  // piece longer than that is formatted again once there is room for all of it.
  constexpr size_t room = 256;
  char* at = Room(room + 1);
  if (!at) return *this;
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int needed = std::vsnprintf(at, room + 1, fmt, args);
  va_end(args);
  if (needed >= 0 && static_cast<size_t>(needed) > room) {
    at = Room(static_cast<size_t>(needed) + 1);
    if (at) std::vsnprintf(at, static_cast<size_t>(needed) + 1, fmt, again);
  }
  va_end(again);
  if (!at || needed <= 0) return *this;
  if (lineEnd_ == leCrLf) {
    // Format text: its line ends become CR LF.
    const std::string piece(at, static_cast<size_t>(needed));
    PutConverted(piece);
  } else {
    next_ = at + needed;
  }
  return *this;
}

bool TTextWriter::Flush(bool last) {
  if (!sink_) return !failed_;
  const size_t size = Buffered();
  const char* data = buffer_.get();
  if (Cut()) {
    // Past the limit: keep the whole lines that fit, drop everything after them for good.
    const uint64_t left = limit_ > written_ ? limit_ - written_ : 0;
    const size_t room = static_cast<size_t>(std::min<uint64_t>(left, size));
    size_t keep = 0;
    if (room > 0 && !cut_) {
      const std::string_view fits(data, room);
      const size_t lineEnd = fits.rfind('\n');
      keep = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
    }
    if (keep > 0 && !sink_->Write(std::string_view(data, keep))) failed_ = true;
    written_ += keep;
    MarkLimit();
    next_ = buffer_.get();
    cut_ = true;  // later writes vanish
    Deactivate();
    return !failed_;
  }
  if (size > 0 && !(last ? sink_->WriteLast(std::string_view(data, size)) : sink_->Write(std::string_view(data, size))))
    failed_ = true;
  written_ += size;
  MarkLimit();
  next_ = buffer_.get();
  return !failed_;
}

void TTextWriter::FlushMarks() const {
  if (marks_ && gathered_ != 0) marks_->MarkAll(markBatch_.get(), gathered_);
  gathered_ = 0;
}

bool TTextWriter::Drop() {
  if (dropped_) return dropResult_;
  dropResult_ = Finish();
  dropped_ = true;
  Deactivate();
  return dropResult_;
}

bool TTextWriter::Finish() {
  if (dropped_) return dropResult_;
  if (!sink_) return !failed_;
  Flush(true);
  FlushMarks();
  if (!sink_->Close()) failed_ = true;
  sink_.reset();
  marks_ = nullptr;
  next_ = buffer_.get();
  Deactivate();
  return !failed_;
}

}  // namespace vl
