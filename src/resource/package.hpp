#pragma once
// A game's resource packages: the map, indexed once, and the volumes it points into, read a
// resource at a time. Where the volumes live (files, memory) is the TVolumeSet's business.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resource/resource_map.hpp"
#include "resource/unpack.hpp"

namespace vl::resource {

// The volume files of a package, by number. Safe to call from several threads at once.
class TVolumeSet {
 public:
  virtual ~TVolumeSet() = default;
  // The volume's file name as messages show it, or nothing when the game has no such volume.
  virtual std::optional<std::string> Name(unsigned volume) const = 0;
  virtual uint64_t Size(unsigned volume) const = 0;
  // Reads exactly out.size() bytes from `offset`; false when they cannot all be read.
  virtual bool ReadAt(unsigned volume, uint64_t offset, std::span<uint8_t> out) const = 0;
};

// Volumes held in memory (tests, fuzzing), named "resource.NNN".
class TMemoryVolumes : public TVolumeSet {
 public:
  void Put(unsigned volume, std::vector<uint8_t> bytes);
  std::optional<std::string> Name(unsigned volume) const override;
  uint64_t Size(unsigned volume) const override;
  bool ReadAt(unsigned volume, uint64_t offset, std::span<uint8_t> out) const override;

 private:
  std::vector<std::optional<std::vector<uint8_t>>> volumes_;
};

// The header in front of a resource's packed data.
struct TResourceHeader {
  THeaderKind kind = THeaderKind::Sci0;
  size_t size = 0;  // 8 (SCI0) or 9 (SCI1) bytes
  uint16_t packedSize = 0;    // counts the unpacked size and method words, then the data (SCI1.1: the data alone)
  uint16_t unpackedSize = 0;
  uint16_t method = 0;
};

// The header of the given kind at the start of `bytes`, when it names the entry's type and
// number; nothing when the bytes are too few or name another resource.
std::optional<TResourceHeader> MatchHeader(std::span<const uint8_t> bytes, const TMapEntry& entry, THeaderKind kind);

struct TLoadResult {
  enum TStatus { Absent, Loaded, Damaged };
  TStatus status = Absent;
  std::vector<uint8_t> file;  // Loaded: 0x80 | type, 0x00, then the unpacked data
  std::string warning;        // Damaged: one line naming the resource and the volume
};

class TResourcePackage {
 public:
  // `mapName` is the map's file name as messages show it.
  TResourcePackage(std::string mapName, std::span<const uint8_t> map, std::unique_ptr<TVolumeSet> volumes);

  const TResourceMap& Map() const { return map_; }
  // One line about the map itself (damaged or unknown), or nothing when it is sound.
  std::optional<std::string> MapWarning() const;

  // The resource as its extracted file would hold it. Absent when the map does not list it
  // or its volume is not there; Damaged when its header or data cannot be read or unpacked.
  // `name` ("script.012") is what the warning calls it. Safe from several threads at once.
  TLoadResult Load(uint8_t type, uint16_t number, std::string_view name) const;

 private:
  std::optional<TResourceHeader> ReadHeader(const TMapEntry& entry, bool& pastEnd) const;
  std::string mapName_;
  std::unique_ptr<TVolumeSet> volumes_;
  TResourceMap map_;
};

}  // namespace vl::resource
