#include "resource/game_folder_source.hpp"

#include "base/format.hpp"
#include "platform/files.hpp"

namespace vl::resource {
namespace {

constexpr unsigned kVolumeCount = 64;  // the SCI0 layout's 6 volume bits

uint32_t Key(uint8_t type, uint16_t number) { return uint32_t{type} << 16 | number; }

// The volume files of a game folder, found ignoring case when the folder is listed and
// opened there and then (a volume that is not a regular file, or cannot be opened, is
// absent and says why); each is then read at any offset from several threads at once.
class TFolderVolumes : public TVolumeSet {
 public:
  // `only`: the one volume (0) of a 32-bit generation's map, by its name ("RESSCI.000");
  // otherwise the volumes resource.000 to resource.063.
  TFolderVolumes(const std::string& folder, const platform::TFolderSource& files,
                 const std::optional<std::string>& only = std::nullopt) {
    for (unsigned volume = 0; volume < (only ? 1 : kVolumeCount); ++volume)
      for (const std::string& name : files.Matches(only ? *only : Format("resource.%03u", volume))) {
        platform::TReadFailure failure = platform::TReadFailure::rfNone;
        auto file = platform::TRandomAccessFile::Open(platform::JoinPath(folder, name), &failure);
        if (file) {
          volumes_[volume] = {name, std::move(file), {}};
          break;
        }
        // The first of the names that match says why, when none of them serves.
        if (volumes_[volume].absence.name.empty())
          volumes_[volume].absence = {failure == platform::TReadFailure::rfNotRegular ? "is not a regular file"
                                                                                      : "cannot be read",
                                      name};
      }
  }

  std::optional<std::string> Name(unsigned volume) const override {
    if (volume >= kVolumeCount || !volumes_[volume].file) return std::nullopt;
    return volumes_[volume].name;
  }
  TAbsence Absence(unsigned volume) const override {
    return volume < kVolumeCount ? volumes_[volume].absence : TAbsence{};
  }
  uint64_t Size(unsigned volume) const override {
    return volume < kVolumeCount && volumes_[volume].file ? volumes_[volume].file->Size() : 0;
  }
  bool ReadAt(unsigned volume, uint64_t offset, std::span<uint8_t> out) const override {
    return volume < kVolumeCount && volumes_[volume].file && volumes_[volume].file->ReadAt(offset, out);
  }

 private:
  struct TVolume {
    std::string name;
    std::unique_ptr<platform::TRandomAccessFile> file;
    TAbsence absence;
  };
  TVolume volumes_[kVolumeCount];
};

}  // namespace

std::optional<std::pair<uint8_t, uint16_t>> ResourceOfFileName(std::string_view name) {
  const std::string lower = LowerAscii(name);
  uint8_t type = 0;
  std::string_view digits;
  for (const auto& [prefix, prefixType] : {std::pair<std::string_view, uint8_t>{"script.", kScriptType}, {"vocab.", kVocabType}, {"heap.", kHeapType}})
    if (std::string_view(lower).substr(0, prefix.size()) == prefix) {
      type = prefixType;
      digits = std::string_view(lower).substr(prefix.size());
    }
  if (type == 0 || digits.size() < 3 || digits.size() > 5) return std::nullopt;
  uint32_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  // Only the name an extracted file has: no leading zeros beyond three digits.
  if (number > 0xFFFF || Format("%03u", number) != digits) return std::nullopt;
  return std::pair{type, static_cast<uint16_t>(number)};
}

TPackedGameSource::TPackedGameSource(std::unique_ptr<TGameSource> loose, std::unique_ptr<TResourcePackage> package,
                                     std::vector<std::string> notes)
    : loose_(std::move(loose)), package_(std::move(package)), notes_(std::move(notes)) {
  if (package_) {
    if (auto line = package_->MapWarning()) notes_.push_back(*line);
    for (std::string& line : package_->VolumeWarnings()) notes_.push_back(std::move(line));
  }
}

TScriptNumbers TPackedGameSource::ScriptNumbers() const {
  return package_ ? loose_->ScriptNumbers() | package_->ScriptNumbers() : loose_->ScriptNumbers();
}

std::optional<TInputFile> TPackedGameSource::Read(std::string_view name, uint64_t maxBytes,
                                                  const TSourceReport& report) const {
  return Fetch(name, maxBytes, &report).file;
}

TPeek TPackedGameSource::Peek(std::string_view name, uint64_t maxBytes) const {
  return Fetch(name, maxBytes, nullptr);
}

TSourceEvidence TPackedGameSource::Evidence() const {
  TSourceEvidence evidence;
  if (!package_) return evidence;  // a map that cannot be read tells nothing
  switch (package_->Map().Layout()) {
    case TMapLayout::Sci0:
    case TMapLayout::Sci0Volume4Bit: evidence.mapLayout = mlSci0; break;
    case TMapLayout::Sci1: evidence.mapLayout = mlSci1; break;
    case TMapLayout::Sci11: evidence.mapLayout = mlSci11; break;
    case TMapLayout::Sci2: evidence.mapLayout = mlSci2; break;
    case TMapLayout::Unknown: break;
  }
  return evidence;
}

TPeek TPackedGameSource::Fetch(std::string_view name, uint64_t maxBytes, const TSourceReport* report) const {
  if (report) {
    bool first = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      first = !notesReported_;
      notesReported_ = true;
    }
    if (first && *report)
      for (const std::string& line : notes_) (*report)(line);
  }

  // Patches win.
  if (report) {
    if (auto file = loose_->Read(name, maxBytes, *report)) return {std::move(file), false};
  }
  bool saysMore = false;  // a look's: what a read would still report
  if (!report) {
    TPeek loose = loose_->Peek(name, maxBytes);
    if (loose.file || loose.damaged) return loose;
    const std::lock_guard<std::mutex> lock(mutex_);
    saysMore = loose.saysMore || (!notesReported_ && !notes_.empty());
  }
  const auto resource = ResourceOfFileName(name);
  if (!resource || !package_) return {};
  const uint32_t key = Key(resource->first, resource->second);

  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (damaged_.count(key)) return {std::nullopt, true};
  }
  TLoadResult loaded = package_->Load(resource->first, resource->second, name);
  if (loaded.status == TLoadResult::Absent) return {};
  if (loaded.status == TLoadResult::Damaged) {
    // A look leaves the line to the first read, which finds the damage again.
    if (report) {
      bool first = false;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        first = damaged_.insert(key).second;
      }
      if (first && *report) (*report)(loaded.warning);
    }
    return {std::nullopt, true};
  }
  TInputFile file;
  file.length = loaded.file.size();
  file.stored = loaded.stored;
  file.bytes = std::move(loaded.file);
  if (file.bytes.size() > maxBytes) file.bytes.resize(static_cast<size_t>(maxBytes));
  return {std::move(file), false, saysMore};
}

std::unique_ptr<TGameSource> OpenGameFolder(const std::string& folder) {
  auto loose = std::make_unique<platform::TFolderSource>(folder);
  std::vector<std::string> maps = loose->Matches("resource.map");
  // The 32-bit generations' RESMAP.NNN, each with its one volume RESSCI.NNN: the first
  // there is (games on several discs have one pair per disc, each with the scripts).
  std::optional<std::string> onlyVolume;
  if (maps.empty())
    for (unsigned n = 0; n < 10 && maps.empty(); ++n) {
      maps = loose->Matches(Format("resmap.%03u", n));
      if (!maps.empty()) onlyVolume = Format("ressci.%03u", n);
    }
  if (maps.empty()) return loose;  // extracted files only
  // The map is read as far as a map can reach; a map that cannot be read at all leaves the
  // loose files, and says so.
  std::optional<std::string> unreadable;  // said of the first match when none serves
  for (const std::string& name : maps) {
    platform::TReadFailure failure = platform::TReadFailure::rfNone;
    const std::optional<TInputFile> map =
        platform::ReadRegularFile(platform::JoinPath(folder, name), kResourceMapLimit, &failure);
    if (!map) {
      // A name that is not there (a dangling link) is no map; one that is there and cannot
      // serve is said.
      if (!unreadable && failure != platform::TReadFailure::rfMissing)
        unreadable = "** Warning: " + name +
                     (failure == platform::TReadFailure::rfNotRegular ? " is not a regular file" : " cannot be read") +
                     "; the game's packages are not used!";
      continue;
    }
    std::vector<std::string> notes;
    if (map->length > kResourceMapLimit)
      notes.push_back(Format("** Warning: %s is longer than %llu bytes, more than a resource map can hold; "
                             "the rest of it is not read!",
                             name.c_str(), static_cast<unsigned long long>(kResourceMapLimit)));
    auto volumes = std::make_unique<TFolderVolumes>(folder, *loose, onlyVolume);
    auto package = std::make_unique<TResourcePackage>(name, map->bytes, std::move(volumes));
    return std::make_unique<TPackedGameSource>(std::move(loose), std::move(package), std::move(notes));
  }
  if (!unreadable) return loose;
  return std::make_unique<TPackedGameSource>(std::move(loose), nullptr, std::vector<std::string>{*unreadable});
}

}  // namespace vl::resource
