#pragma once
// The heap this test program uses through operator new: the peak since the last reset,
// counted by the replacement operators in heap_meter.cpp.
#include <cstddef>

namespace vl::test {

void ResetHeapPeak();
size_t HeapInUse();
size_t HeapPeak();

}  // namespace vl::test
