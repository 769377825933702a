#include "resource/package.hpp"

#include <algorithm>
#include <map>

#include "base/format.hpp"

namespace vl::resource {
namespace {

constexpr size_t kLongestHeader = 13;
constexpr uint16_t kSizeAndMethodBytes = 4;
// The most an SCI2 header may say its resource unpacks to: far more than any script, heap or
// vocabulary, and few enough bytes that a hostile header cannot claim the machine's memory.
constexpr uint32_t kLargestUnpacked = 1u << 24;

uint16_t Word(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
uint32_t Long(std::span<const uint8_t> bytes, size_t at) { return Word(bytes, at) | uint32_t{Word(bytes, at + 2)} << 16; }

// The header kinds a map's layout goes with, the likeliest first.
std::vector<THeaderKind> HeaderKinds(TMapLayout layout) {
  switch (layout) {
    case TMapLayout::Sci1:
    case TMapLayout::Sci11: return {THeaderKind::Sci1, THeaderKind::Sci0};
    case TMapLayout::Sci2: return {THeaderKind::Sci2};
    default: return {THeaderKind::Sci0, THeaderKind::Sci1};
  }
}

size_t HeaderSize(THeaderKind kind) {
  return kind == THeaderKind::Sci0 ? 8 : kind == THeaderKind::Sci1 ? 9 : 13;
}

}  // namespace

void TMemoryVolumes::Put(unsigned volume, std::vector<uint8_t> bytes) {
  // Growing leaves the skipped volumes without a value: after a first Put(2), volumes 0 and 1
  // count as absent. A volume put with no bytes is present, with size 0.
  if (volume >= volumes_.size()) volumes_.resize(volume + 1);
  volumes_[volume] = std::move(bytes);
}

std::optional<std::string> TMemoryVolumes::Name(unsigned volume) const {
  if (volume >= volumes_.size() || !volumes_[volume]) return std::nullopt;
  return Format("resource.%03u", volume);
}

uint64_t TMemoryVolumes::Size(unsigned volume) const {
  return volume < volumes_.size() && volumes_[volume] ? volumes_[volume]->size() : 0;
}

bool TMemoryVolumes::ReadAt(unsigned volume, uint64_t offset, std::span<uint8_t> out) const {
  const uint64_t size = Size(volume);
  // The offset is compared first so that size - offset cannot wrap below zero. With size 10 and
  // offset 8, up to 2 bytes can be read.
  if (offset > size || out.size() > size - offset) return false;
  std::copy_n(volumes_[volume]->begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

std::optional<TResourceHeader> MatchHeader(std::span<const uint8_t> bytes, const TMapEntry& entry, THeaderKind kind) {
  TResourceHeader header;
  header.kind = kind;
  header.size = HeaderSize(kind);
  if (kind == THeaderKind::Sci2) {
    if (bytes.size() < header.size || (bytes[0] & 0x7F) != entry.type || Word(bytes, 1) != entry.number)
      return std::nullopt;
    header.packedSize = Long(bytes, 3);
    header.unpackedSize = Long(bytes, 7);
    header.method = Word(bytes, 11);
    return header;
  }
  if (kind == THeaderKind::Sci0) {
    if (bytes.size() < header.size || entry.number >= 0x800 || entry.type >= 0x20 ||
        Word(bytes, 0) != (entry.type << 11 | entry.number))
      return std::nullopt;
  } else {
    if (bytes.size() < header.size || bytes[0] != (0x80 | entry.type) || Word(bytes, 1) != entry.number)
      return std::nullopt;
  }
  header.packedSize = Word(bytes, header.size - 6);
  header.unpackedSize = Word(bytes, header.size - 4);
  header.method = Word(bytes, header.size - 2);
  return header;
}

TResourcePackage::TResourcePackage(std::string mapName, std::span<const uint8_t> map,
                                   std::unique_ptr<TVolumeSet> volumes)
    : mapName_(std::move(mapName)), volumes_(std::move(volumes)) {
  map_ = ReadResourceMap(map, [this](const TMapEntry& entry, TMapLayout layout) {
    THeaderRead how = hrMatch;
    const std::optional<TResourceHeader> header = ReadHeader(entry, layout, how);
    if (!header || header->kind != THeaderKind::Sci2) return header.has_value();
    // A 13-byte header is taken only where its sizes and method hold: SCI1 headers start alike.
    return uint64_t{entry.offset} + header->size + header->packedSize <= volumes_->Size(entry.volume) &&
           (header->method == 0 ? header->packedSize == header->unpackedSize : header->method == 32);
  });
  // A resource ends where the next one starts: data that runs into another resource is
  // damage (real packages lay them one after another), so no stored byte serves two
  // resources and a package cannot list one run of bytes under a thousand names.
  const auto addStart = [this](const TMapEntry& entry) {
    if (entry.volume >= starts_.size()) starts_.resize(entry.volume + 1u);
    starts_[entry.volume].push_back(entry.offset);
  };
  for (const TMapEntry& entry : map_.Entries()) addStart(entry);
  for (const TMapEntry& entry : map_.Copies()) addStart(entry);
  for (std::vector<uint32_t>& starts : starts_) {
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  }
}

uint64_t TResourcePackage::NextStart(const TMapEntry& entry) const {
  if (entry.volume < starts_.size()) {
    const std::vector<uint32_t>& starts = starts_[entry.volume];
    // Strictly greater, so neither the entry's own start nor another entry at the same offset ends
    // it. With starts 0, 100 and 250, an entry at 100 ends by 250, and one at 250 has only the
    // volume's end as its limit.
    const auto next = std::upper_bound(starts.begin(), starts.end(), entry.offset);
    if (next != starts.end()) return *next;
  }
  return UINT64_MAX;
}

bool TResourcePackage::Covered() const {
  return map_.Layout() != TMapLayout::Unknown;
}

std::string TResourcePackage::VolumeName(unsigned volume) const {
  if (auto name = volumes_->Name(volume)) return *name;
  std::string name = volumes_->Absence(volume).name;
  if (!name.empty()) return name;
  // "RESOURCE.MAP" gives "RESOURCE.002", "resource.map" "resource.002"; "RESMAP.001" (whose
  // one volume is 0) "RESSCI.001".
  const size_t dot = mapName_.rfind('.');
  const std::string stem = dot == std::string::npos ? mapName_ : mapName_.substr(0, dot);
  if (LowerAscii(stem) == "resmap" && dot != std::string::npos)
    return (stem == "resmap" ? "ressci" : "RESSCI") + mapName_.substr(dot);
  return stem + Format(".%03u", volume);
}

std::optional<TMapEntry> TResourcePackage::EntryToLoad(uint8_t type, uint16_t number) const {
  const std::optional<TMapEntry> entry = map_.Find(type, number);
  // Only the presence of the volume counts, not the state of the data: a first entry that proves
  // damaged is not replaced by a later copy. An entry returned from here has a volume with a name,
  // which Load relies on.
  if (!entry || volumes_->Name(entry->volume)) return entry;
  for (const TMapEntry& copy : map_.LaterCopies(type, number))
    if (volumes_->Name(copy.volume)) return copy;
  return std::nullopt;
}

TScriptNumbers TResourcePackage::ScriptNumbers() const {
  TScriptNumbers numbers;
  if (!Covered()) return numbers;
  // Every script or heap the map indexes, whatever its number, that a volume can serve.
  for (const TMapEntry& entry : map_.Entries())
    if ((entry.type == kScriptType || entry.type == kHeapType) && !numbers[entry.number] &&
        EntryToLoad(entry.type, entry.number))
      numbers.set(entry.number);
  return numbers;
}

std::vector<std::string> TResourcePackage::VolumeWarnings() const {
  std::vector<std::string> lines;
  if (!Covered()) return lines;
  struct TLost {
    unsigned absent[2] = {0, 0};  // scripts, vocabularies
    unsigned copied[2] = {0, 0};
  };
  std::map<unsigned, TLost> byVolume;
  const auto count = [&](uint8_t type, uint16_t number, unsigned kind) {
    const std::optional<TMapEntry> first = map_.Find(type, number);
    if (!first || volumes_->Name(first->volume)) return;
    TLost& lost = byVolume[first->volume];
    ++(EntryToLoad(type, number) ? lost.copied : lost.absent)[kind];
  };
  for (const TMapEntry& entry : map_.Entries())
    if (entry.type == kScriptType) count(kScriptType, entry.number, 0);
  for (const uint16_t n : {0, 996, 997, 999}) count(kVocabType, n, 1);
  // "78 scripts", "1 script and 2 vocabularies", "1 vocabulary".
  const auto things = [](const unsigned (&counts)[2]) {
    std::string text;
    if (counts[0]) text = Format("%u script%s", counts[0], counts[0] == 1 ? "" : "s");
    if (counts[0] && counts[1]) text += " and ";
    if (counts[1]) text += Format("%u vocabular%s", counts[1], counts[1] == 1 ? "y" : "ies");
    return text;
  };
  const auto verb = [](const unsigned (&counts)[2]) { return counts[0] + counts[1] == 1 ? " is " : " are "; };
  for (const auto& [volume, lost] : byVolume) {
    const bool absent = lost.absent[0] + lost.absent[1] > 0;
    const bool copied = lost.copied[0] + lost.copied[1] > 0;
    std::string line = "** Warning: " + VolumeName(volume) + " " + volumes_->Absence(volume).why + "; ";
    if (absent) line += things(lost.absent) + " listed in " + mapName_ + verb(lost.absent) + "absent";
    if (absent && copied) line += ", and ";
    if (copied)
      line += things(lost.copied) + (absent ? "" : " listed in " + mapName_) + verb(lost.copied) +
              "taken from later copies in other volumes, which may be older";
    lines.push_back(line + "!");
  }
  return lines;
}

std::optional<std::string> TResourcePackage::MapWarning() const {
  switch (map_.Layout()) {
    case TMapLayout::Unknown:
      return "** Warning: " + mapName_ + " is not a resource map that can be read; the game's packages are not used!";
    default:
      break;
  }
  if (map_.Damaged())
    return "** Warning: " + mapName_ + " is damaged; the resources it lists after the damage are missing!";
  return std::nullopt;
}

std::optional<TResourceHeader> TResourcePackage::ReadHeader(const TMapEntry& entry, TMapLayout layout,
                                                            THeaderRead& how) const {
  const uint64_t size = volumes_->Size(entry.volume);
  how = hrPastEnd;
  if (entry.offset >= size) return std::nullopt;
  uint8_t bytes[kLongestHeader];
  const size_t take = static_cast<size_t>(std::min<uint64_t>(kLongestHeader, size - entry.offset));
  how = hrUnreadable;
  if (!volumes_->ReadAt(entry.volume, entry.offset, std::span<uint8_t>(bytes, take))) return std::nullopt;
  const std::vector<THeaderKind> kinds = HeaderKinds(layout);
  how = hrMatch;
  for (const THeaderKind kind : kinds)
    if (auto header = MatchHeader(std::span<const uint8_t>(bytes, take), entry, kind)) return header;
  // Too short for the layout's header, or another resource's.
  how = take < HeaderSize(kinds.front()) ? hrPastEnd : hrMismatch;
  return std::nullopt;
}

TLoadResult TResourcePackage::Load(uint8_t type, uint16_t number, std::string_view name) const {
  TLoadResult result;
  if (!Covered()) return result;
  // None of its volumes shipped: no such resource (VolumeWarnings counts it).
  const std::optional<TMapEntry> entry = EntryToLoad(type, number);
  if (!entry) return result;
  const std::string volume = *volumes_->Name(entry->volume);

  result.status = TLoadResult::Damaged;
  const std::string unable = "** Warning: Unable to ";
  const std::string where = std::string(name) + " from " + volume;
  THeaderRead how = hrMatch;
  const std::optional<TResourceHeader> header = ReadHeader(*entry, map_.Layout(), how);
  // An SCI1.1 or SCI2 volume's packed size counts the data alone.
  const uint16_t sizeAndMethod =
      map_.Layout() == TMapLayout::Sci11 || map_.Layout() == TMapLayout::Sci2 ? 0 : kSizeAndMethodBytes;
  if (!header || header->packedSize < sizeAndMethod) {
    result.warning = unable + "read " + where +
                     (how == hrPastEnd      ? ": the volume ends before its header!"
                      : how == hrUnreadable ? ": the volume cannot be read!"
                                            : ": its header does not match the map!");
    return result;
  }
  if (header->unpackedSize > kLargestUnpacked) {
    result.warning = unable + "read " + where + Format(": its header says it unpacks to %u bytes, more than a resource can hold!", header->unpackedSize);
    return result;
  }
  const uint64_t dataStart = uint64_t{entry->offset} + header->size;
  const size_t dataSize = header->packedSize - sizeAndMethod;
  if (dataStart + dataSize > volumes_->Size(entry->volume)) {
    result.warning = unable + "read " + where + ": its data runs past the end of the volume!";
    return result;
  }
  if (dataStart + dataSize > NextStart(*entry)) {
    result.warning = unable + "read " + where + ": its data runs into the next resource!";
    return result;
  }
  std::vector<uint8_t> packed(dataSize);
  if (!volumes_->ReadAt(entry->volume, dataStart, packed)) {
    result.warning = unable + "read " + where + ": the volume cannot be read!";
    return result;
  }
  const std::optional<TBytes> data = Unpack(header->method, header->kind, packed, header->unpackedSize);
  if (!data) {
    result.warning = unable + "unpack " + where + "!";
    return result;
  }
  result.status = TLoadResult::Loaded;
  result.stored = header->size + dataSize;
  result.file.reserve(2 + data->size());
  result.file.push_back(static_cast<uint8_t>(0x80 | type));
  result.file.push_back(0x00);
  result.file.insert(result.file.end(), data->begin(), data->end());
  return result;
}

}  // namespace vl::resource
