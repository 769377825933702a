#include "platform/memory.hpp"

#include <cstdint>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

namespace vl::platform {

#if defined(_WIN32)
// Large pages need a privilege on Windows: callers fall back to the ordinary heap.
TLargeBlock::TLargeBlock(size_t) {}
TLargeBlock::~TLargeBlock() = default;
#else
TLargeBlock::TLargeBlock(size_t bytes) {
  constexpr size_t kLargePage = size_t{2} << 20;
  const size_t size = (bytes + kLargePage - 1) & ~(kLargePage - 1);
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_NORESERVE)
  flags |= MAP_NORESERVE;
#endif
  void* mapping = ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (mapping == MAP_FAILED) return;
  mapping_ = mapping;
  mappingSize_ = size + kLargePage;
  const auto start = (reinterpret_cast<uintptr_t>(mapping) + kLargePage - 1) & ~uintptr_t{kLargePage - 1};
  data_ = reinterpret_cast<char*>(start);
  size_ = size;
#if defined(MADV_HUGEPAGE)
  ::madvise(data_, size_, MADV_HUGEPAGE);  // a hint: without it the block works all the same
#endif
}

TLargeBlock::~TLargeBlock() {
  if (mapping_) ::munmap(mapping_, mappingSize_);
}
#endif

}  // namespace vl::platform
