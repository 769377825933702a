#pragma once
// Names looked up by their bytes, many thousands of times a run: a table of open addresses
// that keeps where each name lies in a text of the caller's (which may move: each lookup is
// told where it is now).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vl::site {

inline uint64_t HashName(std::string_view name) {
  uint64_t h = 1469598103934665603u;
  for (const char c : name) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211u;
  return h;
}
class TNameTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // The value stored for `name` (whose hash is `hash`), or kNone.
  uint32_t Find(std::string_view name, uint64_t hash, const char* base) const {
    if (slots_.empty()) return kNone;
    for (size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const TSlot& slot = slots_[i];
      if (slot.value == kNone) return kNone;
      if (slot.hash == hash && std::string_view(base + slot.offset, slot.length) == name) return slot.value;
    }
  }
  // Adds a name not yet there: its place in the text, and its value.
  void Add(uint64_t hash, size_t offset, size_t length, uint32_t value) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Put({hash, static_cast<uint32_t>(offset), static_cast<uint32_t>(length), value});
    ++count_;
  }

 private:
  struct TSlot {
    uint64_t hash;
    uint32_t offset, length, value;
  };
  void Put(const TSlot& slot) {
    size_t i = slot.hash & (slots_.size() - 1);
    while (slots_[i].value != kNone) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = slot;
  }
  void Grow() {
    std::vector<TSlot> old(slots_.empty() ? 64 : slots_.size() * 2, TSlot{0, 0, 0, kNone});
    old.swap(slots_);
    for (const TSlot& slot : old)
      if (slot.value != kNone) Put(slot);
  }
  std::vector<TSlot> slots_;
  size_t count_ = 0;
};

}  // namespace vl::site
