#include "resource/resource_map.hpp"

#include <algorithm>
#include <vector>

namespace vl::resource {
namespace {

using TMap = std::span<const uint8_t>;

constexpr size_t kMaxProbes = 32;
constexpr size_t kSci0EntrySize = 6;
constexpr size_t kSci1EntrySize = 6;
constexpr size_t kSci11EntrySize = 5;
constexpr size_t kDirectoryEntrySize = 3;
constexpr uint8_t kDirectoryEnd = 0xFF;

// Callers check that the bytes are inside the map.
uint16_t Word(TMap map, size_t at) { return static_cast<uint16_t>(map[at] | map[at + 1] << 8); }
uint32_t Long(TMap map, size_t at) { return Word(map, at) | uint32_t{Word(map, at + 2)} << 16; }

uint32_t Key(uint8_t type, uint16_t number) { return uint32_t{type} << 16 | number; }

// How many of (at most kMaxProbes, spread evenly) entries point at matching headers.
size_t Score(const std::vector<TMapEntry>& entries, TMapLayout layout, const THeaderProbe& probe) {
  if (!probe) return 0;
  const size_t n = entries.size();
  const size_t probes = n < kMaxProbes ? n : kMaxProbes;
  size_t score = 0;
  for (size_t i = 0; i < probes; ++i)
    if (probe(entries[i * n / probes], layout)) ++score;
  return score;
}

// ---- SCI0 ----

struct TSci0Entries {
  std::vector<uint16_t> ids;
  std::vector<uint32_t> locations;
  bool ended = false;  // the end mark was found
};

TSci0Entries ReadSci0Entries(TMap map) {
  TSci0Entries read;
  read.ids.reserve(map.size() / kSci0EntrySize);
  read.locations.reserve(map.size() / kSci0EntrySize);
  for (size_t at = 0; at + kSci0EntrySize <= map.size(); at += kSci0EntrySize) {
    const uint16_t id = Word(map, at);
    const uint32_t location = Long(map, at + 2);
    if (id == 0xFFFF && location == 0xFFFFFFFF) {
      read.ended = true;
      break;
    }
    read.ids.push_back(id);
    read.locations.push_back(location);
  }
  return read;
}

TMapEntry Sci0Entry(uint16_t id, uint32_t location, bool volume4Bit) {
  const unsigned shift = volume4Bit ? 28 : 26;
  return {static_cast<uint8_t>(id >> 11), static_cast<uint16_t>(id & 0x7FF),
          static_cast<uint8_t>(location >> shift), location & ((1u << shift) - 1)};
}

// The two variants read a location alike unless it has bits at 26 or above: only those
// entries tell them apart.
bool PrefersVolume4Bit(const TSci0Entries& read, const THeaderProbe& probe) {
  std::vector<TMapEntry> as6Bit, as4Bit;
  for (size_t i = 0; i < read.ids.size(); ++i) {
    if (read.locations[i] < (1u << 26)) continue;
    as6Bit.push_back(Sci0Entry(read.ids[i], read.locations[i], false));
    as4Bit.push_back(Sci0Entry(read.ids[i], read.locations[i], true));
  }
  return Score(as4Bit, TMapLayout::Sci0Volume4Bit, probe) > Score(as6Bit, TMapLayout::Sci0, probe);
}

// ---- SCI1 and SCI1.1 ----

struct TTypeList {
  uint8_t type = 0;
  size_t start = 0, end = 0;  // end clipped to the map
  size_t length = 0;          // as the directory gives it, for a map that is cut
};

struct TDirectory {
  std::vector<TTypeList> lists;
  size_t mapLength = 0;  // what the end entry says
  bool plainTypes = false;  // type bytes without bit 7: only the 32-bit generations write them
};

// The type directory, when the map starts with a well-formed one: type bytes all with bit 7
// set or all below 0x20 and each once, list offsets that never fall back and start at or after the
// directory's end.
std::optional<TDirectory> ReadDirectory(TMap map) {
  TDirectory directory;
  std::vector<std::pair<uint8_t, size_t>> starts;
  uint32_t plainSeen = 0;
  size_t at = 0;
  for (;; at += kDirectoryEntrySize) {
    if (at + kDirectoryEntrySize > map.size()) return std::nullopt;
    const uint8_t type = map[at];
    const size_t offset = Word(map, at + 1);
    if (type == kDirectoryEnd) {
      directory.mapLength = offset;
      break;
    }
    const bool plain = !(type & 0x80);
    if (starts.empty()) directory.plainTypes = plain;
    if (plain != directory.plainTypes) return std::nullopt;
    // Each plain type once, so such a directory is at most 32 entries long.
    if (plain && (type >= 0x20 || (plainSeen >> type & 1u))) return std::nullopt;
    if (plain) plainSeen |= 1u << type;
    starts.emplace_back(static_cast<uint8_t>(type & 0x7F), offset);
  }
  const size_t directoryEnd = at + kDirectoryEntrySize;
  size_t previous = directoryEnd;
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t start = starts[i].second;
    const size_t end = i + 1 < starts.size() ? starts[i + 1].second : directory.mapLength;
    if (start < previous || end < start) return std::nullopt;
    previous = start;
    directory.lists.push_back({starts[i].first, std::min(start, map.size()), std::min(end, map.size()), end - start});
  }
  return directory;
}

std::vector<TMapEntry> Sci1Entries(TMap map, const TDirectory& directory) {
  std::vector<TMapEntry> entries;
  for (const TTypeList& list : directory.lists)
    for (size_t at = list.start; at + kSci1EntrySize <= list.end; at += kSci1EntrySize) {
      const uint32_t location = Long(map, at + 2);
      entries.push_back({list.type, Word(map, at), static_cast<uint8_t>(location >> 28), location & 0x0FFFFFFF});
    }
  return entries;
}

std::vector<TMapEntry> Sci11Entries(TMap map, const TDirectory& directory) {
  std::vector<TMapEntry> entries;
  for (const TTypeList& list : directory.lists)
    for (size_t at = list.start; at + kSci11EntrySize <= list.end; at += kSci11EntrySize) {
      const uint32_t units = map[at + 2] | uint32_t{map[at + 3]} << 8 | uint32_t{map[at + 4]} << 16;
      entries.push_back({list.type, Word(map, at), 0, units * 2});
    }
  return entries;
}

std::vector<TMapEntry> Sci2Entries(TMap map, const TDirectory& directory) {
  std::vector<TMapEntry> entries;
  for (const TTypeList& list : directory.lists)
    for (size_t at = list.start; at + kSci1EntrySize <= list.end; at += kSci1EntrySize)
      entries.push_back({list.type, Word(map, at), 0, Long(map, at + 2)});
  return entries;
}

bool ListsFit(const TDirectory& directory, size_t entrySize) {
  for (const TTypeList& list : directory.lists)
    if (list.length % entrySize != 0) return false;
  return true;
}

// SCI1 or SCI1.1, told apart by the entry size the directory's lists allow (as it gives them,
// so that a cut map is judged as it was whole) and, when both or neither fit, by where the
// headers are. Damaged when the map is cut or a list ends inside an entry; the whole entries
// read are kept.
void ReadDirectoryLists(TMap map, const TDirectory& directory, const THeaderProbe& probe, TMapLayout& layout,
                        bool& damaged, std::vector<TMapEntry>& entries) {
  const bool fits6 = ListsFit(directory, kSci1EntrySize);
  const bool fits5 = ListsFit(directory, kSci11EntrySize);
  // The 32-bit generations' maps: type bytes without bit 7, or entries more than half of
  // which point at 13-byte headers whose sizes and method hold (an SCI1 header's probe also
  // takes a 13-byte header's first bytes, so it cannot be the judge).
  if (directory.plainTypes || (fits6 && [&] {
        const std::vector<TMapEntry> sci2 = Sci2Entries(map, directory);
        return 2 * Score(sci2, TMapLayout::Sci2, probe) > std::min(sci2.size(), kMaxProbes);
      }())) {
    layout = TMapLayout::Sci2;
    damaged = directory.mapLength != map.size() || !fits6;
    entries = Sci2Entries(map, directory);
    return;
  }
  bool sci11 = fits5 && !fits6;
  if (fits5 == fits6)
    sci11 = Score(Sci11Entries(map, directory), TMapLayout::Sci11, probe) >
            Score(Sci1Entries(map, directory), TMapLayout::Sci1, probe);
  layout = sci11 ? TMapLayout::Sci11 : TMapLayout::Sci1;
  damaged = directory.mapLength != map.size() || !(sci11 ? fits5 : fits6);
  entries = sci11 ? Sci11Entries(map, directory) : Sci1Entries(map, directory);
}

}  // namespace

std::optional<TMapEntry> TResourceMap::Find(uint8_t type, uint16_t number) const {
  const auto found = index_.find(Key(type, number));
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

std::vector<TMapEntry> TResourceMap::Entries() const {
  std::vector<TMapEntry> entries;
  entries.reserve(index_.size());
  for (const auto& [key, entry] : index_) entries.push_back(entry);
  std::sort(entries.begin(), entries.end(),
            [](const TMapEntry& a, const TMapEntry& b) { return Key(a.type, a.number) < Key(b.type, b.number); });
  return entries;
}

std::vector<TMapEntry> TResourceMap::LaterCopies(uint8_t type, uint16_t number) const {
  const auto found = later_.find(Key(type, number));
  return found == later_.end() ? std::vector<TMapEntry>{} : found->second;
}

std::vector<TMapEntry> TResourceMap::Copies() const {
  std::vector<TMapEntry> copies;
  for (const auto& [key, list] : later_) copies.insert(copies.end(), list.begin(), list.end());
  return copies;
}

void TResourceMap::Add(const TMapEntry& entry) {
  const uint32_t key = Key(entry.type, entry.number);
  const auto [first, added] = index_.try_emplace(key, entry);
  if (added || first->second.volume == entry.volume) return;
  // A copy in a volume that an earlier entry names already could never stand in for it.
  std::vector<TMapEntry>& copies = later_[key];
  for (const TMapEntry& copy : copies)
    if (copy.volume == entry.volume) return;
  copies.push_back(entry);
}

TResourceMap ReadResourceMap(std::span<const uint8_t> map, const THeaderProbe& probe) {
  TResourceMap result;
  const std::optional<TDirectory> directory = ReadDirectory(map);

  // A directory whose end entry gives the map's exact length: SCI1 or SCI1.1.
  std::vector<TMapEntry> entries;
  if (directory && directory->mapLength == map.size()) {
    ReadDirectoryLists(map, *directory, probe, result.layout_, result.damaged_, entries);
    for (const TMapEntry& entry : entries) result.Add(entry);
    return result;
  }

  const TSci0Entries sci0 = ReadSci0Entries(map);
  // A directory that promises more than the map holds, where SCI0 entries find no end mark:
  // an SCI1 or SCI1.1 map cut short.
  if (!sci0.ended && directory && directory->mapLength > map.size()) {
    ReadDirectoryLists(map, *directory, probe, result.layout_, result.damaged_, entries);
    for (const TMapEntry& entry : entries) result.Add(entry);
    return result;
  }
  if (!sci0.ended && sci0.ids.empty()) return result;  // Unknown

  const bool volume4Bit = PrefersVolume4Bit(sci0, probe);
  result.layout_ = volume4Bit ? TMapLayout::Sci0Volume4Bit : TMapLayout::Sci0;
  result.damaged_ = !sci0.ended;
  for (size_t i = 0; i < sci0.ids.size(); ++i) result.Add(Sci0Entry(sci0.ids[i], sci0.locations[i], volume4Bit));
  return result;
}

}  // namespace vl::resource
