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

#include "base/game_source.hpp"
#include "resource/resource_map.hpp"
#include "resource/unpack.hpp"

namespace vl::resource {

// The volume files of a package, by number. Safe to call from several threads at once.
class TVolumeSet {
 public:
  virtual ~TVolumeSet() = default;
  // The volume's file name as messages show it, or nothing when the game has no such volume.
  virtual std::optional<std::string> Name(unsigned volume) const = 0;
  // Why a volume the game does not have is not there, as messages say it after its name,
  // and the name of the folder's entry when there is one.
  struct TAbsence {
    std::string why = "is missing";  // or "cannot be read", "is not a regular file"
    std::string name;                // empty: no entry of that name
  };
  virtual TAbsence Absence(unsigned volume) const {
    (void)volume;
    return {};
  }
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
  size_t size = 0;  // 8 (SCI0), 9 (SCI1) or 13 (SCI2) bytes
  uint32_t packedSize = 0;    // counts the unpacked size and method words, then the data (SCI1.1, SCI2: the data alone)
  uint32_t unpackedSize = 0;
  uint16_t method = 0;
};

// The header of the given kind at the start of `bytes`, when it names the entry's type and
// number; nothing when the bytes are too few or name another resource. An SCI2 header's
// type byte is taken with or without bit 7.
std::optional<TResourceHeader> MatchHeader(std::span<const uint8_t> bytes, const TMapEntry& entry, THeaderKind kind);

struct TLoadResult {
  enum TStatus { Absent, Loaded, Damaged };
  TStatus status = Absent;
  std::vector<uint8_t> file;  // Loaded: 0x80 | type, 0x00, then the unpacked data
  uint64_t stored = 0;        // Loaded: the bytes it takes in its volume, header included
  std::string warning;        // Damaged: one line naming the resource and the volume
};

class TResourcePackage {
 public:
  // `mapName` is the map's file name as messages show it.
  TResourcePackage(std::string mapName, std::span<const uint8_t> map, std::unique_ptr<TVolumeSet> volumes);

  const TResourceMap& Map() const { return map_; }
  // One line about the map itself (damaged or unknown), or nothing when it is sound.
  std::optional<std::string> MapWarning() const;
  // One line for each volume the game does not have (missing, unreadable, not a regular
  // file) that the map says holds scripts (0 to 999) or the vocabularies a run reads: how
  // many of them are absent, and how many come from later copies in other volumes.
  std::vector<std::string> VolumeWarnings() const;

  // The resource as its extracted file would hold it, from the first of its map entries
  // whose volume the game has: a later copy stands in for one in a volume that is not
  // there (games shipped on several disks repeat resources on them; VolumeWarnings says
  // so). Absent when the map does not list it or none of its volumes is there; Damaged when
  // its header or data cannot be read or unpacked. `name` ("script.012") is what the
  // warning calls it. Safe from several threads at once.
  TLoadResult Load(uint8_t type, uint16_t number, std::string_view name) const;
  // Script numbers below 1000 the map lists a script or a heap of.
  TScriptNumbers ScriptNumbers() const;

 private:
  enum THeaderRead { hrMatch, hrMismatch, hrPastEnd, hrUnreadable };
  // The header in the kinds the layout goes with (while the map is read, the layout it is
  // being tried as).
  std::optional<TResourceHeader> ReadHeader(const TMapEntry& entry, TMapLayout layout, THeaderRead& how) const;
  // The entry a load uses: the first one whose volume is there.
  std::optional<TMapEntry> EntryToLoad(uint8_t type, uint16_t number) const;
  // The name a volume has in messages: the folder's, else the map's name with the number.
  std::string VolumeName(unsigned volume) const;
  bool Covered() const;  // the map's layout is one whose resources are served
  // Where the next resource the map lists in the same volume starts, after `offset`.
  uint64_t NextStart(const TMapEntry& entry) const;
  std::string mapName_;
  std::unique_ptr<TVolumeSet> volumes_;
  TResourceMap map_;
  std::vector<std::vector<uint32_t>> starts_;  // by volume: the offsets the map lists, in order
};

}  // namespace vl::resource
