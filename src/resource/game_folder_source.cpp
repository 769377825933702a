#include "resource/game_folder_source.hpp"

#include <filesystem>
#include <fstream>

#include "base/format.hpp"
#include "platform/files.hpp"

namespace vl::resource {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kVolumeCount = 64;  // the SCI0 layout's 6 volume bits

uint32_t Key(uint8_t type, uint16_t number) { return uint32_t{type} << 16 | number; }

fs::path ToPath(const std::string& text) {
#if defined(_WIN32)
  return fs::path(std::u8string(text.begin(), text.end()));  // texts are UTF-8 there
#else
  return fs::path(text);
#endif
}

// The volume files of a game folder, found ignoring case when the folder is listed, opened
// when first read and kept open for the source's life. One mutex guards every read.
class TFolderVolumes : public TVolumeSet {
 public:
  TFolderVolumes(const std::string& folder, const platform::TFolderSource& files) {
    for (unsigned volume = 0; volume < kVolumeCount; ++volume)
      for (const std::string& name : files.Matches(Format("resource.%03u", volume))) {
        std::error_code ec;
        const fs::path path = ToPath(folder + kPathSeparator + name);
        if (!fs::is_regular_file(path, ec)) continue;
        const uintmax_t size = fs::file_size(path, ec);
        if (ec) continue;
        volumes_[volume] = {name, path, size, nullptr};
        break;
      }
  }

  std::optional<std::string> Name(unsigned volume) const override {
    if (volume >= kVolumeCount || volumes_[volume].name.empty()) return std::nullopt;
    return volumes_[volume].name;
  }
  uint64_t Size(unsigned volume) const override { return volume < kVolumeCount ? volumes_[volume].size : 0; }

  bool ReadAt(unsigned volume, uint64_t offset, std::span<uint8_t> out) const override {
    if (!Name(volume)) return false;
    TVolume& v = volumes_[volume];
    if (offset > v.size || out.size() > v.size - offset) return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!v.stream) {
      v.stream = std::make_unique<std::ifstream>(v.path, std::ios::binary);
      if (!*v.stream) return false;
    }
    v.stream->clear();
    v.stream->seekg(static_cast<std::streamoff>(offset));
    v.stream->read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<size_t>(v.stream->gcount()) == out.size();
  }

 private:
  struct TVolume {
    std::string name;
    fs::path path;
    uint64_t size = 0;
    std::unique_ptr<std::ifstream> stream;
  };
  mutable std::mutex mutex_;
  mutable TVolume volumes_[kVolumeCount];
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

TPackedGameSource::TPackedGameSource(std::unique_ptr<TGameSource> loose, std::unique_ptr<TResourcePackage> package)
    : loose_(std::move(loose)), package_(std::move(package)) {}

TPackedGameSource::TFile TPackedGameSource::Kept(uint32_t key) const {
  const auto found = kept_.find(key);
  if (found == kept_.end()) return nullptr;
  recent_.splice(recent_.begin(), recent_, found->second);
  return found->second->file;
}

void TPackedGameSource::Keep(uint32_t key, const TFile& file) const {
  if (kept_.count(key)) return;
  recent_.push_front({key, file});
  kept_[key] = recent_.begin();
  keptBytes_ += file->size();
  while (keptBytes_ > kKeptBytes && recent_.size() > 1) {
    keptBytes_ -= recent_.back().file->size();
    kept_.erase(recent_.back().key);
    recent_.pop_back();
  }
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
  switch (package_->Map().Layout()) {
    case TMapLayout::Sci0:
    case TMapLayout::Sci0Volume4Bit: evidence.mapLayout = mlSci0; break;
    case TMapLayout::Sci1: evidence.mapLayout = mlSci1; break;
    case TMapLayout::Sci11: evidence.mapLayout = mlSci11; break;
    case TMapLayout::Unknown: break;
  }
  return evidence;
}

TPeek TPackedGameSource::Fetch(std::string_view name, uint64_t maxBytes, const TSourceReport* report) const {
  if (report) {
    std::optional<std::string> mapWarning;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!mapReported_) {
        mapReported_ = true;
        mapWarning = package_->MapWarning();
      }
    }
    if (mapWarning && *report) (*report)(*mapWarning);
  }

  // Patches win.
  if (report) {
    if (auto file = loose_->Read(name, maxBytes, *report)) return {std::move(file), false};
  } else {
    TPeek loose = loose_->Peek(name, maxBytes);
    if (loose.file || loose.damaged) return loose;
  }
  const auto resource = ResourceOfFileName(name);
  if (!resource) return {};
  const uint32_t key = Key(resource->first, resource->second);

  TFile whole;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (damaged_.count(key)) return {std::nullopt, true};
    whole = Kept(key);
  }
  if (!whole) {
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
    whole = std::make_shared<const std::vector<uint8_t>>(std::move(loaded.file));
    const std::lock_guard<std::mutex> lock(mutex_);
    Keep(key, whole);
  }
  TInputFile file;
  file.length = whole->size();
  const size_t take = static_cast<size_t>(std::min<uint64_t>(whole->size(), maxBytes));
  file.bytes.assign(whole->begin(), whole->begin() + static_cast<std::ptrdiff_t>(take));
  return {std::move(file), false};
}

std::unique_ptr<TGameSource> OpenGameFolder(const std::string& folder) {
  auto loose = std::make_unique<platform::TFolderSource>(folder);
  for (const std::string& name : loose->Matches("resource.map")) {
    const std::optional<TInputFile> map = platform::ReadRegularFile(folder + kPathSeparator + name);
    if (!map) continue;
    auto volumes = std::make_unique<TFolderVolumes>(folder, *loose);
    auto package = std::make_unique<TResourcePackage>(name, map->bytes, std::move(volumes));
    return std::make_unique<TPackedGameSource>(std::move(loose), std::move(package));
  }
  return loose;  // extracted files only
}

}  // namespace vl::resource
