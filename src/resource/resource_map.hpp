#pragma once
// The index of a game's resource packages (resource.map): which volume and offset holds
// each resource. Three layouts are known (SCI0, with the volume in the top 6 or 4 bits of
// a location; SCI1, with a directory of types; SCI1.1, the same directory with 5-byte
// entries into volume 0; the 32-bit generations', the same directory with 6-byte entries of
// plain byte offsets into the map's one volume).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace vl::resource {

inline constexpr uint8_t kScriptType = 2;
inline constexpr uint8_t kVocabType = 6;
inline constexpr uint8_t kHeapType = 0x11;  // the data half of a split script

enum class TMapLayout {
  Sci0,           // 6-byte entries {u16 type << 11 | number, u32 volume << 26 | offset}
  Sci0Volume4Bit, // the same with the volume in the top 4 bits of the location
  Sci1,           // type directory, then per type 6-byte entries {u16 number, u32 volume << 28 | offset}
  Sci11,          // type directory, then 5-byte entries {u16 number, 3-byte offset / 2}, all in volume 0
  Sci2,           // type directory (type bytes with or without bit 7), then 6-byte entries
                  // {u16 number, u32 offset}, all in volume 0 (the map's own volume)
  Unknown         // none of the above
};

struct TMapEntry {
  uint8_t type = 0;     // below 0x80
  uint16_t number = 0;
  uint8_t volume = 0;
  uint32_t offset = 0;  // in bytes
};

// Answers whether a header of the entry's type and number, of the kind the layout goes with,
// stands at its volume and offset; used to tell apart layouts that the map's bytes alone
// leave open.
using THeaderProbe = std::function<bool(const TMapEntry&, TMapLayout)>;

class TResourceMap {
 public:
  TMapLayout Layout() const { return layout_; }
  // True when the map ends inside an entry or before its end mark, or a list of the type
  // directory ends inside an entry: the whole entries read are kept.
  bool Damaged() const { return damaged_; }
  // The first entry of this type and number (later copies are stale), if any.
  std::optional<TMapEntry> Find(uint8_t type, uint16_t number) const;
  // The entries after the first of this type and number, in map order: the first of them
  // in each volume that no earlier entry names.
  std::vector<TMapEntry> LaterCopies(uint8_t type, uint16_t number) const;
  // Every later copy kept, of every type and number.
  std::vector<TMapEntry> Copies() const;
  size_t Size() const { return index_.size(); }
  // Every indexed entry (the first of each type and number), ordered by type and number.
  std::vector<TMapEntry> Entries() const;

 private:
  friend TResourceMap ReadResourceMap(std::span<const uint8_t>, const THeaderProbe&);
  void Add(const TMapEntry& entry);
  TMapLayout layout_ = TMapLayout::Unknown;
  bool damaged_ = false;
  std::unordered_map<uint32_t, TMapEntry> index_;
  std::unordered_map<uint32_t, std::vector<TMapEntry>> later_;  // the entries after the first, by key
};

// The longest map read: one entry for each of the 65,536 type and number words an SCI0
// entry can hold, and the end mark. (An SCI1 map says its own length in 16 bits.)
inline constexpr uint64_t kResourceMapLimit = 6 * 65536 + 6;

// Reads a map. The probe is asked about a few dozen entries at most.
TResourceMap ReadResourceMap(std::span<const uint8_t> map, const THeaderProbe& probe);

}  // namespace vl::resource
