#include "platform/files.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vl::platform {
namespace {

#if defined(_WIN32)
std::FILE* OpenPath(const fs::path& path, const char* mode) {
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wmode.c_str());
}
#endif

}  // namespace

namespace {

// Reads up to maxBytes of a regular file into `bytes`, the file's whole length into
// `length`; false, with the reason in `why`, when it is no regular file or cannot be read.
template <typename Bytes>
bool ReadRegular(const std::string& text, uint64_t maxBytes, Bytes& bytes, uint64_t& length, TReadFailure& why) {
  why = TReadFailure::rfNone;
#if defined(_WIN32)
  // Windows has no FIFOs in the file system; folders and devices fail the regular-file test.
  std::error_code ec;
  const fs::path path = PathFromText(text);
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    why = TReadFailure::rfMissing;
    return false;
  }
  if (!fs::is_regular_file(status)) {
    why = TReadFailure::rfNotRegular;
    return false;
  }
  std::FILE* f = OpenPath(path, "rb");
  if (!f) {
    why = TReadFailure::rfUnreadable;
    return false;
  }
  const uintmax_t size = fs::file_size(path, ec);
  length = ec ? 0 : size;
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(length, maxBytes)));
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
#else
  // Opened without blocking (a FIFO would otherwise wait for a writer forever), then checked
  // to be a regular file before a byte is read: a folder opens for reading on POSIX systems
  // and reports a nonsense length.
  int fd = -1;
  do {
    fd = ::open(text.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    why = errno == ENOENT || errno == ENOTDIR ? TReadFailure::rfMissing
          : errno == ENXIO || errno == ENODEV ? TReadFailure::rfNotRegular  // a socket, a device without a driver
                                              : TReadFailure::rfUnreadable;
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    why = TReadFailure::rfNotRegular;
    return false;
  }
  length = static_cast<uint64_t>(info.st_size);
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(length, maxBytes)));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  bytes.resize(done);  // a file that shrank while being read ends where it ended
#endif
  return true;
}

}  // namespace

std::optional<TInputFile> ReadRegularFile(const std::string& text, uint64_t maxBytes, TReadFailure* failure) {
  TReadFailure ignored = TReadFailure::rfNone;
  TInputFile file;
  if (!ReadRegular(text, maxBytes, file.bytes, file.length, failure ? *failure : ignored)) return std::nullopt;
  return file;
}

bool ReadRegularFileInto(const std::string& path, std::pmr::vector<uint8_t>& bytes) {
  uint64_t length = 0;
  TReadFailure why = TReadFailure::rfNone;
  return ReadRegular(path, kWholeFile, bytes, length, why);
}

std::unique_ptr<TRandomAccessFile> TRandomAccessFile::Open(const std::string& text, TReadFailure* failure) {
  TReadFailure ignored = TReadFailure::rfNone;
  TReadFailure& why = failure ? *failure : ignored;
  why = TReadFailure::rfNone;
  std::unique_ptr<TRandomAccessFile> file(new TRandomAccessFile);
#if defined(_WIN32)
  std::error_code ec;
  const fs::path path = PathFromText(text);
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    why = TReadFailure::rfMissing;
    return nullptr;
  }
  if (!fs::is_regular_file(status)) {
    why = TReadFailure::rfNotRegular;
    return nullptr;
  }
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    why = TReadFailure::rfUnreadable;
    return nullptr;
  }
  LARGE_INTEGER size{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size)) {
    ::CloseHandle(handle);
    why = TReadFailure::rfNotRegular;
    return nullptr;
  }
  file->handle_ = handle;
  file->size_ = static_cast<uint64_t>(size.QuadPart);
#else
  int fd = -1;
  do {
    fd = ::open(text.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    why = errno == ENOENT || errno == ENOTDIR ? TReadFailure::rfMissing
          : errno == ENXIO || errno == ENODEV ? TReadFailure::rfNotRegular
                                              : TReadFailure::rfUnreadable;
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    why = TReadFailure::rfNotRegular;
    return nullptr;
  }
  file->fd_ = fd;
  file->size_ = static_cast<uint64_t>(info.st_size);
#endif
  return file;
}

TRandomAccessFile::~TRandomAccessFile() {
#if defined(_WIN32)
  if (handle_) ::CloseHandle(static_cast<HANDLE>(handle_));
#else
  if (fd_ >= 0) ::close(fd_);
#endif
}

bool TRandomAccessFile::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
  if (offset > size_ || out.size() > size_ - offset) return false;
#if defined(_WIN32)
  const std::lock_guard<std::mutex> lock(mutex_);
  size_t done = 0;
  while (done < out.size()) {
    OVERLAPPED at{};
    const uint64_t from = offset + done;
    at.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    const DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(static_cast<HANDLE>(handle_), out.data() + done, want, &got, &at) || got == 0) return false;
    done += got;
  }
#else
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
#endif
  return true;
}

TFolderSource::TFolderSource(const std::string& folder) : folder_(folder) {
  auto add = [&](std::string name) { byLowerName_[LowerAscii(name)].push_back(std::move(name)); };
#if defined(_WIN32)
  std::error_code ec;
  fs::directory_iterator it(PathFromText(folder), ec);
  if (ec) return;
  for (const fs::directory_entry& entry : it) add(TextFromPath(entry.path().filename()));
#else
  // The names as the directory gives them, without building a path for each.
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") add(std::string(name));
  }
  ::closedir(dir);
#endif
  for (auto& [lower, names] : byLowerName_) std::sort(names.begin(), names.end());
  listed_ = true;
}

std::vector<std::string> TFolderSource::Matches(std::string_view name) const {
  if (!listed_) return {std::string(name)};
  // A run asks for a thousand names, most of them absent: the usual short name is lowered
  // on the stack.
  char lowered[32];
  const auto found = [&] {
    if (name.size() > sizeof lowered) return byLowerName_.find(LowerAscii(name));
    for (size_t i = 0; i < name.size(); ++i) lowered[i] = LowerAsciiChar(name[i]);
    return byLowerName_.find(std::string_view(lowered, name.size()));
  }();
  if (found == byLowerName_.end()) return {};
  std::vector<std::string> names = found->second;
  const auto exact = std::find(names.begin(), names.end(), name);
  if (exact != names.end()) std::rotate(names.begin(), exact, exact + 1);
  return names;
}

std::optional<TInputFile> TFolderSource::Fetch(std::string_view name, uint64_t maxBytes,
                                               const TSourceReport* report, bool* saysMore) const {
  // A file the folder does not hold by its name may be there by a patch's other name.
  std::vector<std::string> candidates = Matches(name);
  for (const std::string& alias : PatchAliases(name)) {
    if (!candidates.empty() || !listed_) break;
    candidates = Matches(alias);
  }
  for (const std::string& candidate : candidates) {
    const std::string path = JoinPath(folder_, candidate);
    TReadFailure failure = TReadFailure::rfNone;
    auto file = ReadRegularFile(path, maxBytes, &failure);
    if (file) return file;
    // An entry of the folder that cannot serve is said once; a name the folder does not
    // hold (an unlisted folder's guess) is not.
    if (failure == TReadFailure::rfMissing && !listed_) continue;
    if (!report) {
      if (saysMore) {
        const std::lock_guard<std::mutex> lock(mutex_);
        *saysMore = *saysMore || !passedOver_.count(path);
      }
      continue;
    }
    if (!*report) continue;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!passedOver_.insert(path).second) continue;
    }
    (*report)("** Warning: " + path +
              (failure == TReadFailure::rfNotRegular ? " is not a regular file; it is passed over!"
                                                     : " cannot be read; it is passed over!"));
  }
  return std::nullopt;
}

std::optional<TInputFile> TFolderSource::Read(std::string_view name, uint64_t maxBytes,
                                              const TSourceReport& report) const {
  return Fetch(name, maxBytes, &report);
}

TPeek TFolderSource::Peek(std::string_view name, uint64_t maxBytes) const {
  // A file passed over is not damaged: a package may still hold the resource.
  TPeek peek;
  peek.file = Fetch(name, maxBytes, nullptr, &peek.saysMore);
  return peek;
}

TScriptNumbers TFolderSource::ScriptNumbers() const {
  if (!listed_) return TGameSource::ScriptNumbers();
  TScriptNumbers numbers;
  for (const auto& [lower, names] : byLowerName_)
    if (const auto n = ScriptNumberOfName(lower)) numbers.set(*n);
  return numbers;
}

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_directory(PathFromText(path), ec);
}

std::string CurrentDirectory() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return {};
  std::string text = TextFromPath(cwd);
  // Keep a lone root ("/" or "C:\") as it is; drop any other trailing separator.
  if (text.size() > 1 && text.back() == kSeparator && cwd != cwd.root_path()) text.pop_back();
  return text;
}

namespace {

// The reason an entry is refused, as the sentence the caller reports after "** Error: ".
std::string Refusal(const std::string& path, const char* kind) {
  return path + " is " + kind + "; a listing is only ever written as a regular file, so it is left as it is";
}
std::string ReadOnlyRefusal(const std::string& path) {
  return path + " is read-only; it is left as it is";
}

}  // namespace

#if defined(_WIN32)
// The same rule with Windows' means: a reparse point (a symbolic link, a junction, or
// anything else that would send the open elsewhere) is opened as itself, never followed,
// and refused; so is anything that is not a disk file, and a read-only file.
std::unique_ptr<TFileSink> TFileSink::Create(const std::string& text, std::string* refusal) {
  const fs::path path = PathFromText(text);
  auto refuse = [&](std::string why) -> std::unique_ptr<TFileSink> {
    if (refusal) *refusal = std::move(why);
    return nullptr;
  };
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return refuse(Refusal(text, "a link (a reparse point)"));
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return nullptr;  // the open fails as it always did
    if (attributes & FILE_ATTRIBUTE_READONLY) return refuse(ReadOnlyRefusal(text));
  }
  const auto open = [&](DWORD disposition) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  };
  HANDLE handle = open(OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  if (!disk || !::GetFileInformationByHandle(handle, &info)) {
    ::CloseHandle(handle);
    return disk ? nullptr : refuse(Refusal(text, "a device"));
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    ::CloseHandle(handle);
    return refuse(Refusal(text, "a link (a reparse point)"));
  }
  uint64_t oldSize = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  if (info.nNumberOfLinks > 1) {
    // Another name of this file keeps its bytes; this name gets a new file.
    ::CloseHandle(handle);
    if (!::DeleteFileW(path.c_str())) return nullptr;
    handle = open(CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    oldSize = 0;
  }
  return std::unique_ptr<TFileSink>(new TFileSink(handle, oldSize));
}

TFileSink::~TFileSink() {
  if (handle_) Close();
}

bool TFileSink::Write(std::string_view bytes) {
  if (!handle_ || failed_) return false;
  while (!bytes.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(static_cast<HANDLE>(handle_), bytes.data(), want, &put, nullptr) || put == 0) {
      failed_ = true;
      break;
    }
    written_ += put;
    bytes.remove_prefix(put);
  }
  return !failed_;
}

bool TFileSink::Close() {
  if (!handle_) return !failed_;
  const HANDLE handle = static_cast<HANDLE>(handle_);
  // What is left of the older file past the new bytes goes, even after a failed write.
  if (oldSize_ > written_) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(written_);
    if (!::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) failed_ = true;
  }
  if (!::CloseHandle(handle)) failed_ = true;
  handle_ = nullptr;
  return !failed_;
}
#else
namespace {

const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return nullptr;  // a regular file or a folder
}

int OpenRetrying(const char* path, int flags) {
  int fd = -1;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::unique_ptr<TFileSink> TFileSink::Create(const std::string& path, std::string* refusal) {
  auto refuse = [&](std::string why) -> std::unique_ptr<TFileSink> {
    if (refusal) *refusal = std::move(why);
    return nullptr;
  };
  // A look first, so that an entry that is not a regular file is never opened (opening a
  // device can act on it). No link is followed and nothing waits: the open below checks
  // again on the file itself, for an entry swapped in after the look.
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  struct stat look {};
  int fd = -1;
  if (::lstat(path.c_str(), &look) != 0) {
    if (errno != ENOENT) return nullptr;
    fd = OpenRetrying(path.c_str(), kFlags | O_CREAT | O_EXCL);  // a new file, or nothing
  } else if (const char* kind = KindOf(look.st_mode)) {
    return refuse(Refusal(path, kind));
  } else if (S_ISDIR(look.st_mode)) {
    return nullptr;  // the open fails as it always did
  } else {
    // Not emptied: written over in place and cut at the end (see the class).
    fd = OpenRetrying(path.c_str(), kFlags);
  }
  if (fd < 0) {
    const int error = errno;
    struct stat again {};
    if (error == ELOOP || error == ENXIO || error == EEXIST) {
      if (::lstat(path.c_str(), &again) == 0 && KindOf(again.st_mode)) return refuse(Refusal(path, KindOf(again.st_mode)));
    }
    if ((error == EACCES || error == EPERM || error == EROFS) && S_ISREG(look.st_mode)) return refuse(ReadOnlyRefusal(path));
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    const char* kind = KindOf(info.st_mode);
    return kind ? refuse(Refusal(path, kind)) : nullptr;
  }
  // The same answer whoever runs it: a file no one may write is not written, not even
  // by a user whom the system would let.
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    ::close(fd);
    return refuse(ReadOnlyRefusal(path));
  }
  uint64_t oldSize = static_cast<uint64_t>(info.st_size);
  if (info.st_nlink > 1) {
    // Another name of this file keeps its bytes; this name gets a new file.
    ::close(fd);
    if (::unlink(path.c_str()) != 0) return nullptr;
    fd = OpenRetrying(path.c_str(), kFlags | O_CREAT | O_EXCL);
    if (fd < 0) return nullptr;
    oldSize = 0;
  }
  return std::unique_ptr<TFileSink>(new TFileSink(fd, oldSize));
}

TFileSink::~TFileSink() {
  if (fd_ >= 0) Close();
}

bool TFileSink::Write(std::string_view bytes) {
  if (fd_ < 0 || failed_) return false;
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_ = true;
      break;
    }
    written_ += static_cast<uint64_t>(put);
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return !failed_;
}

bool TFileSink::Close() {
  if (fd_ < 0) return !failed_;
  // What is left of the older file past the new bytes goes, even after a failed write:
  // the file never ends in bytes of an earlier listing.
  if (oldSize_ > written_ && ::ftruncate(fd_, static_cast<off_t>(written_)) != 0) failed_ = true;
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}
#endif

bool MakeFolder(const std::string& text) {
  std::error_code ec;
  const fs::path path = PathFromText(text);
  fs::create_directory(path, ec);
  const fs::file_status status = fs::symlink_status(path, ec);
  return !ec && fs::is_directory(status);
}

std::unique_ptr<TOutputSink> CreateFileOutput(const std::string& path, std::string* refusal) {
  return TFileSink::Create(path, refusal);
}

}  // namespace vl::platform
