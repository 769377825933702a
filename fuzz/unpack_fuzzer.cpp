// Any bytes as packed data for one unpacker (chosen when built: VL_FUZZ_UNPACKER): the first
// 2 bytes are the unpacked size asked for (little-endian), the rest is the packed data.
// Whatever is accepted has exactly that size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "resource/unpack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace vl::resource;
  if (size < 2) return 0;
  const size_t wanted = bytes[0] | size_t{bytes[1]} << 8;
  const auto out = Unpack(TUnpacker::VL_FUZZ_UNPACKER, TPacked(bytes + 2, size - 2), wanted);
  if (out && out->size() != wanted) std::abort();
  return 0;
}
