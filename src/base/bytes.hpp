#pragma once
// Bounds-safe little-endian reads. Bytes past the end of the data read as 0, so malformed
// files never lead a reader outside its buffer.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

class TByteView {
 public:
  TByteView() = default;
  TByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit TByteView(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}

  size_t Size() const { return size_; }
  const uint8_t* Data() const { return data_; }
  uint8_t At(uint64_t pos) const { return pos < size_ ? data_[pos] : 0; }
  uint16_t Word(uint64_t pos) const {
    return static_cast<uint16_t>(At(pos) | (At(pos + 1) << 8));
  }
  // The zero-ended text at pos; a text that reaches the end of the data ends there.
  std::string ZeroEnded(uint64_t pos) const { return std::string(ZeroEndedView(pos)); }
  // The same text as a view into the data.
  std::string_view ZeroEndedView(uint64_t pos) const { return TextView(pos, UINT64_MAX); }
  // At most `length` characters from pos, ended early by a zero byte or the data's end.
  std::string_view TextView(uint64_t pos, uint64_t length) const {
    if (pos >= size_) return {};
    const char* start = reinterpret_cast<const char*>(data_ + pos);
    const uint64_t left = size_ - pos;
    const auto limit = static_cast<size_t>(length < left ? length : left);
    const void* zero = std::memchr(start, 0, limit);
    return std::string_view(start, zero ? static_cast<size_t>(static_cast<const char*>(zero) - start) : limit);
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vl
