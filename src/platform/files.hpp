#pragma once
// The file system as the rest of the program sees it: directory tests, the current
// directory, a game folder's loose input files, and checked output files.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "base/game_source.hpp"
#include "base/text_writer.hpp"
#include "platform/paths.hpp"

namespace vl::platform {

// True when the text, taken as it stands, names an existing directory. Empty text: false.
bool DirectoryExists(const std::string& path);

// Makes the folder `path` unless it is there already. True when `path` is then a folder
// (a symbolic link to one is refused: what is written into it would land elsewhere).
bool MakeFolder(const std::string& path);

// The process's current directory, without a trailing separator (except at a root: "/" or
// "C:\" as it stands).
std::string CurrentDirectory();

// The loose files of a game folder. The folder is listed once, when the source is made, so
// that asking for one of a thousand script numbers costs no disk access when the game has
// no such file; the files are expected to stay as they are while the source lives (one run).
// A file is found by its exact name first; on a case-sensitive file system, else by the
// entries whose names match ignoring ASCII case, in name order. Only regular files count:
// folders, FIFOs, devices and sockets of that name are passed over with a warning (once for
// each, by the first Read; a look says nothing), and none is ever opened in a way that
// could block.
class TFolderSource : public TGameSource {
 public:
  explicit TFolderSource(const std::string& folder);
  std::optional<TInputFile> Read(std::string_view name, uint64_t maxBytes,
                                 const TSourceReport& report) const override;
  TPeek Peek(std::string_view name, uint64_t maxBytes) const override;
  // The entries of the folder whose names match `name` ignoring case, exact match first.
  std::vector<std::string> Matches(std::string_view name) const;
  // Script numbers: only those with an entry of the folder named like their file.
  TScriptNumbers ScriptNumbers() const override;

 private:
  // Read (with `report`) or look (without; then an entry a read would still report on
  // sets `saysMore`).
  std::optional<TInputFile> Fetch(std::string_view name, uint64_t maxBytes, const TSourceReport* report,
                                  bool* saysMore = nullptr) const;
  std::string folder_;
  bool listed_ = false;  // false when the folder could not be listed: exact names only
  TNameMap<std::vector<std::string>> byLowerName_;
  mutable std::mutex mutex_;
  mutable std::set<std::string> passedOver_;  // entries already reported
};

// Why a file could not be read.
enum class TReadFailure {
  rfNone,
  rfMissing,     // no such entry (a dangling link included)
  rfNotRegular,  // a folder, FIFO, device or socket
  rfUnreadable   // a regular file that could not be opened or read
};

// Reads up to maxBytes of one regular file, by its exact path (a link is followed). Nothing
// when it is not a regular file or cannot be opened; `failure` then says which.
std::optional<TInputFile> ReadRegularFile(const std::string& path, uint64_t maxBytes = kWholeFile,
                                          TReadFailure* failure = nullptr);
// The same, whole, into `bytes`, whose room is kept from one file to the next.
bool ReadRegularFileInto(const std::string& path, std::pmr::vector<uint8_t>& bytes);

// One regular file opened for reading at any offset, from several threads at once (volumes
// of a resource package). Opening never blocks, and only a regular file is kept open.
class TRandomAccessFile {
 public:
  static std::unique_ptr<TRandomAccessFile> Open(const std::string& path, TReadFailure* failure = nullptr);
  ~TRandomAccessFile();
  TRandomAccessFile(const TRandomAccessFile&) = delete;
  TRandomAccessFile& operator=(const TRandomAccessFile&) = delete;
  uint64_t Size() const { return size_; }  // when it was opened
  // Exactly out.size() bytes from `offset`; false when they cannot all be read.
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) const;

 private:
  TRandomAccessFile() = default;
  uint64_t size_ = 0;
#if defined(_WIN32)
  void* handle_ = nullptr;
  mutable std::mutex mutex_;
#else
  int fd_ = -1;
#endif
};

// An output file written byte for byte. Every write is checked; Close() reports whether
// everything reached the file.
//
// Only a regular file is ever written, one that the sink creates or one that stands there
// already. Whatever else has the name (a symbolic link, dangling or not, or on Windows any
// reparse point; a FIFO, a device, a socket) is refused and left as it is: it is never
// followed, and never opened where a look at it can tell first, so nothing outside the
// output folder is written and nothing blocks. A read-only file is refused too, even where
// the user could write it anyway (root). The kind is checked again on the opened file,
// so an entry swapped in meanwhile is refused as well.
//
// An existing regular file is written over in place and then cut to the new length,
// rather than emptied when opened: it ends with exactly the new bytes all the same (and
// stays the same file, with its permissions), but a run into a folder that holds an
// earlier run's listings costs a fraction of the time. Emptying a file first makes the
// file system give back its blocks and, on some (ext4), write the new ones out to the disk
// when the file is closed. A file with more than one name (a hard link, perhaps to a file
// outside the folder) is not written over: its name is removed and a new file made in its
// place, so that the other names keep their bytes.
class TFileSink : public TOutputSink {
 public:
  // Creates the file, or opens an existing one; nothing when it cannot be. When the entry
  // at `path` is refused, `refusal` gets the reason, a sentence that starts with the path
  // ("/out/012.sca is a symbolic link; ..."); it stays empty when the opening itself failed
  // (a folder, a missing folder, no permission).
  static std::unique_ptr<TFileSink> Create(const std::string& path, std::string* refusal = nullptr);
  ~TFileSink() override;
  TFileSink(const TFileSink&) = delete;
  TFileSink& operator=(const TFileSink&) = delete;

  bool Write(std::string_view bytes) override;
  bool Close() override;

 private:
#if defined(_WIN32)
  TFileSink(void* handle, uint64_t oldSize) : handle_(handle), oldSize_(oldSize) {}
  void* handle_ = nullptr;
#else
  TFileSink(int fd, uint64_t oldSize) : fd_(fd), oldSize_(oldSize) {}
  int fd_ = -1;
#endif
  uint64_t oldSize_ = 0;  // of a regular file that was there before: cut to written_ at the end
  uint64_t written_ = 0;
  bool failed_ = false;
};

// The sink factory a run uses for its listings.
std::unique_ptr<TOutputSink> CreateFileOutput(const std::string& path, std::string* refusal = nullptr);

}  // namespace vl::platform
