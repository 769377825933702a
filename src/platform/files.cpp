#include "platform/files.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#if !defined(_WIN32)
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

std::optional<TInputFile> ReadRegularFile(const std::string& text, uint64_t maxBytes) {
  TInputFile file;
#if defined(_WIN32)
  // Windows has no FIFOs in the file system; folders and devices fail the regular-file test.
  std::error_code ec;
  const fs::path path = PathFromText(text);
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::FILE* f = OpenPath(path, "rb");
  if (!f) return std::nullopt;
  const uintmax_t size = fs::file_size(path, ec);
  file.length = ec ? 0 : size;
  file.bytes.resize(static_cast<size_t>(std::min<uint64_t>(file.length, maxBytes)));
  file.bytes.resize(std::fread(file.bytes.data(), 1, file.bytes.size(), f));
  std::fclose(f);
#else
  // Opened without blocking (a FIFO would otherwise wait for a writer forever), then checked
  // to be a regular file before a byte is read: a folder opens for reading on POSIX systems
  // and reports a nonsense length.
  const int fd = ::open(text.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  file.length = static_cast<uint64_t>(info.st_size);
  file.bytes.resize(static_cast<size_t>(std::min<uint64_t>(file.length, maxBytes)));
  size_t done = 0;
  while (done < file.bytes.size()) {
    const ssize_t got = ::read(fd, file.bytes.data() + done, file.bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  file.bytes.resize(done);  // a file that shrank while being read ends where it ended
#endif
  return file;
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

std::optional<TInputFile> TFolderSource::Read(std::string_view name, uint64_t maxBytes,
                                              const TSourceReport& /*report*/) const {
  for (const std::string& candidate : Matches(name)) {
    auto file = ReadRegularFile(JoinPath(folder_, candidate), maxBytes);
    if (file) return file;
  }
  return std::nullopt;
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

#if defined(_WIN32)
std::unique_ptr<TFileSink> TFileSink::Create(const std::string& path) {
  std::FILE* file = OpenPath(PathFromText(path), "wb");
  if (!file) return nullptr;
  // Listings are written in large pieces already; a second buffer would only copy them.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return std::unique_ptr<TFileSink>(new TFileSink(file));
}

TFileSink::~TFileSink() {
  if (file_) std::fclose(file_);
}

bool TFileSink::Write(std::string_view bytes) {
  if (!file_) return false;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  return !failed_;
}

bool TFileSink::Close() {
  if (!file_) return !failed_;
  if (std::fflush(file_) != 0) failed_ = true;
  if (std::ferror(file_)) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}
#else
std::unique_ptr<TFileSink> TFileSink::Create(const std::string& path) {
  // Opened as fopen's "w" opens (created with 0666 less the umask, and a FIFO waits for its
  // reader as it always did), but not emptied.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return nullptr;
  }
  // Only a regular file is cut at the end; a device or FIFO has no length to cut.
  const uint64_t oldSize = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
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

std::unique_ptr<TOutputSink> CreateFileOutput(const std::string& path) { return TFileSink::Create(path); }

}  // namespace vl::platform
