#pragma once
// Memory for a great many small allocations that all live until it is given back. Where the
// system offers it, the block is backed by large pages: on some virtual machines the first
// touch of each fresh 4 KB page costs about as much as ten thousand instructions.
#include <cstddef>

namespace vl::platform {

class TLargeBlock {
 public:
  // Reserves `bytes` (nothing is touched yet); Data() is null when none could be had.
  explicit TLargeBlock(size_t bytes);
  ~TLargeBlock();
  TLargeBlock(const TLargeBlock&) = delete;
  TLargeBlock& operator=(const TLargeBlock&) = delete;

  char* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  void* mapping_ = nullptr;
  size_t mappingSize_ = 0;
  char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vl::platform
