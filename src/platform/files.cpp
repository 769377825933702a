#include "platform/files.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>
#include <system_error>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace vl::platform {
namespace {

fs::path ToPath(const std::string& text) {
  // Texts are 8-bit; on Windows they are taken as UTF-8 so that any folder can be named.
#if defined(_WIN32)
  return fs::path(std::u8string(text.begin(), text.end()));
#else
  return fs::path(text);
#endif
}

std::FILE* OpenPath(const fs::path& path, const char* mode) {
#if defined(_WIN32)
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wmode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

// Input is read from regular files only. A folder that carries an input file's name opens
// for reading on POSIX systems but reports a nonsense length (ext4: LLONG_MAX), so it must
// count as a file that cannot be opened.
std::FILE* OpenRegularInput(const fs::path& path) {
  std::FILE* f = OpenPath(path, "rb");
#if !defined(_WIN32)
  struct stat info {};
  if (f && (::fstat(::fileno(f), &info) != 0 || !S_ISREG(info.st_mode))) {
    std::fclose(f);
    return nullptr;
  }
#endif
  return f;
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

// The entries of a folder by lower-case name. A run asks for a thousand script numbers,
// most of them missing; listing a large folder for each would cost seconds. While an
// InputLookupScope is alive (one run, during which the input files do not change) each
// folder is listed once; outside a scope every lookup lists the folder afresh.
class FolderIndex {
 public:
  std::vector<fs::path> Candidates(const fs::path& folder, const std::string& lowerName) {
    std::lock_guard<std::mutex> lock(mutex_);
    Listing fresh;
    Listing* listing = &fresh;
    if (scopes_ > 0) {
      listing = &listings_[folder];
    }
    if (!listing->valid) {
      std::error_code ec;
      fs::directory_iterator it(folder, ec);
      if (ec) return {};
      for (const fs::directory_entry& entry : it)
        listing->byLowerName[LowerAscii(entry.path().filename().string())].push_back(entry.path());
      for (auto& [name, paths] : listing->byLowerName) std::sort(paths.begin(), paths.end());
      listing->valid = true;
    }
    const auto found = listing->byLowerName.find(lowerName);
    return found == listing->byLowerName.end() ? std::vector<fs::path>{} : found->second;
  }
  void Enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++scopes_;
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--scopes_ == 0) listings_.clear();
  }

 private:
  struct Listing {
    bool valid = false;
    std::unordered_map<std::string, std::vector<fs::path>> byLowerName;
  };
  std::mutex mutex_;
  int scopes_ = 0;
  std::map<fs::path, Listing> listings_;
};

FolderIndex& Folders() {
  static FolderIndex index;
  return index;
}

}  // namespace

InputLookupScope::InputLookupScope() { Folders().Enter(); }
InputLookupScope::~InputLookupScope() { Folders().Leave(); }

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_directory(ToPath(path), ec);
}

std::string CurrentDirectory() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return {};
  std::string text = cwd.string();
  // Keep a lone root ("/" or "C:\") as it is; drop any other trailing separator.
  if (text.size() > 1 && text.back() == kSeparator && cwd != cwd.root_path()) text.pop_back();
  return text;
}

void TrimOneSeparator(std::string& path) {
  if (!path.empty() && path.back() == kSeparator) path.pop_back();
}

std::FILE* OpenInput(const std::string& text) {
  const fs::path path = ToPath(text);
  if (std::FILE* f = OpenRegularInput(path)) return f;
  // A case-sensitive file system may hold "vocab.997" where we ask for "VOCAB.997".
  const std::string wanted = path.filename().string();
  if (wanted.empty()) return nullptr;
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  for (const fs::path& candidate : Folders().Candidates(parent, LowerAscii(wanted))) {
    if (candidate.filename() == path.filename()) continue;  // the exact name failed above
    if (std::FILE* f = OpenRegularInput(candidate)) return f;
  }
  return nullptr;
}

InputFile::~InputFile() {
  if (file_) std::fclose(file_);
}

bool InputFile::Open(const std::string& path) {
  if (file_) std::fclose(file_);
  length_ = 0;
  file_ = OpenInput(path);
  if (!file_) return false;
  if (std::fseek(file_, 0, SEEK_END) == 0) {
    const long end = std::ftell(file_);
    if (end > 0) length_ = static_cast<uint64_t>(end);
  }
  return true;
}

std::vector<uint8_t> InputFile::Read(uint64_t from, uint64_t maxBytes) {
  std::vector<uint8_t> bytes;
  if (!file_ || from >= length_) return bytes;
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(length_ - from, maxBytes)));
  if (bytes.empty() || std::fseek(file_, static_cast<long>(from), SEEK_SET) != 0) return {};
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file_));
  return bytes;
}

std::optional<std::vector<uint8_t>> ReadInput(const std::string& path, uint64_t from,
                                              uint64_t maxBytes, uint64_t* totalLength) {
  InputFile file;
  if (!file.Open(path)) return std::nullopt;
  if (totalLength) *totalLength = file.Length();
  return file.Read(from, maxBytes);
}

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
}

bool OutputFile::Create(const std::string& path) {
  if (file_) Close();
  failed_ = false;
  file_ = OpenPath(ToPath(path), "wb");
  return file_ != nullptr;
}

void OutputFile::Write(std::string_view bytes) {
  if (!file_ || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

bool OutputFile::Close() {
  if (!file_) return !failed_;
  if (std::fflush(file_) != 0) failed_ = true;
  if (std::ferror(file_)) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

bool OutputFile::Drop() { return Close(); }

}  // namespace vl::platform
