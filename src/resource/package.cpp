#include "resource/package.hpp"

#include <algorithm>

#include "base/format.hpp"

namespace vl::resource {
namespace {

constexpr size_t kLongestHeader = 9;
constexpr uint16_t kSizeAndMethodBytes = 4;

uint16_t Word(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The header kind a map's layout goes with, tried first.
THeaderKind LikelyHeaderKind(TMapLayout layout) {
  return layout == TMapLayout::Sci1 || layout == TMapLayout::Sci11 ? THeaderKind::Sci1 : THeaderKind::Sci0;
}

THeaderKind Other(THeaderKind kind) { return kind == THeaderKind::Sci0 ? THeaderKind::Sci1 : THeaderKind::Sci0; }

}  // namespace

void TMemoryVolumes::Put(unsigned volume, std::vector<uint8_t> bytes) {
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
  if (offset > size || out.size() > size - offset) return false;
  std::copy_n(volumes_[volume]->begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

std::optional<TResourceHeader> MatchHeader(std::span<const uint8_t> bytes, const TMapEntry& entry, THeaderKind kind) {
  TResourceHeader header;
  header.kind = kind;
  if (kind == THeaderKind::Sci0) {
    header.size = 8;
    if (bytes.size() < header.size || entry.number >= 0x800 || entry.type >= 0x20 ||
        Word(bytes, 0) != (entry.type << 11 | entry.number))
      return std::nullopt;
  } else {
    header.size = 9;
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
  map_ = ReadResourceMap(map, [this](const TMapEntry& entry) {
    bool pastEnd = false;
    return ReadHeader(entry, pastEnd).has_value();
  });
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

std::optional<TResourceHeader> TResourcePackage::ReadHeader(const TMapEntry& entry, bool& pastEnd) const {
  const uint64_t size = volumes_->Size(entry.volume);
  pastEnd = entry.offset >= size;
  if (pastEnd) return std::nullopt;
  uint8_t bytes[kLongestHeader];
  const size_t take = static_cast<size_t>(std::min<uint64_t>(kLongestHeader, size - entry.offset));
  if (!volumes_->ReadAt(entry.volume, entry.offset, std::span<uint8_t>(bytes, take))) return std::nullopt;
  const THeaderKind first = LikelyHeaderKind(map_.Layout());
  for (const THeaderKind kind : {first, Other(first)})
    if (auto header = MatchHeader(std::span<const uint8_t>(bytes, take), entry, kind)) return header;
  pastEnd = take < (first == THeaderKind::Sci0 ? 8u : 9u);  // too short for the layout's header
  return std::nullopt;
}

TLoadResult TResourcePackage::Load(uint8_t type, uint16_t number, std::string_view name) const {
  TLoadResult result;
  if (map_.Layout() == TMapLayout::Unknown) return result;
  const std::optional<TMapEntry> entry = map_.Find(type, number);
  if (!entry) return result;
  const std::optional<std::string> volume = volumes_->Name(entry->volume);
  if (!volume) return result;  // a volume the game does not ship: no such resource

  result.status = TLoadResult::Damaged;
  const std::string unable = "** Warning: Unable to ";
  const std::string where = std::string(name) + " from " + *volume;
  bool pastEnd = false;
  const std::optional<TResourceHeader> header = ReadHeader(*entry, pastEnd);
  // An SCI1.1 volume's packed size counts the data alone.
  const uint16_t sizeAndMethod = map_.Layout() == TMapLayout::Sci11 ? 0 : kSizeAndMethodBytes;
  if (!header || header->packedSize < sizeAndMethod) {
    result.warning = unable + "read " + where +
                     (pastEnd ? ": the volume ends before its header!" : ": its header does not match the map!");
    return result;
  }
  const uint64_t dataStart = uint64_t{entry->offset} + header->size;
  const size_t dataSize = header->packedSize - sizeAndMethod;
  if (dataStart + dataSize > volumes_->Size(entry->volume)) {
    result.warning = unable + "read " + where + ": its data runs past the end of the volume!";
    return result;
  }
  std::vector<uint8_t> packed(dataSize);
  if (!volumes_->ReadAt(entry->volume, dataStart, packed)) {
    result.warning = unable + "read " + where + "!";
    return result;
  }
  const std::optional<TBytes> data = Unpack(header->method, header->kind, packed, header->unpackedSize);
  if (!data) {
    result.warning = unable + "unpack " + where + "!";
    return result;
  }
  result.status = TLoadResult::Loaded;
  result.file.reserve(2 + data->size());
  result.file.push_back(static_cast<uint8_t>(0x80 | type));
  result.file.push_back(0x00);
  result.file.insert(result.file.end(), data->begin(), data->end());
  return result;
}

}  // namespace vl::resource
