// Any bytes as a resource map and up to four volumes (chunks: map, volume 0, 1, 2, 3): the
// map is indexed, and every resource it lists is loaded, checked and unpacked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.hpp"
#include "resource/package.hpp"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace vl::resource;
  const auto chunks = vl::fuzz::Chunks(bytes, size, 5);
  if (chunks.empty()) return 0;
  auto volumes = std::make_unique<TMemoryVolumes>();
  for (size_t v = 1; v < chunks.size(); ++v)
    volumes->Put(static_cast<unsigned>(v - 1), std::vector<uint8_t>(chunks[v].begin(), chunks[v].end()));
  const TResourcePackage package("RESOURCE.MAP", chunks[0], std::move(volumes));
  (void)package.MapWarning();
  size_t loads = 0;
  for (const TMapEntry& entry : package.Map().Entries()) {
    if (++loads > 64) break;
    const TLoadResult loaded = package.Load(entry.type, entry.number, "script.000");
    if (loaded.status == TLoadResult::Loaded) {
      Check(loaded.file.size() >= 2 && loaded.file[0] == (0x80 | entry.type) && loaded.file[1] == 0);
    } else {
      Check(loaded.file.empty());
      Check((loaded.status == TLoadResult::Damaged) == !loaded.warning.empty());
    }
  }
  return 0;
}
