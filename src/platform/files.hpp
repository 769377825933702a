#pragma once
// The file system as the rest of the program sees it: directory tests, the current
// directory, a game folder's loose input files, and checked output files.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "base/game_source.hpp"
#include "base/text_writer.hpp"
#include "platform/paths.hpp"

namespace vl::platform {

// True when the text, taken as it stands, names an existing directory. Empty text: false.
bool DirectoryExists(const std::string& path);

// The process's current directory, without a trailing separator (except at a root: "/" or
// "C:\" as it stands).
std::string CurrentDirectory();

// The loose files of a game folder. The folder is listed once, when the source is made, so
// that asking for one of a thousand script numbers costs no disk access when the game has
// no such file; the files are expected to stay as they are while the source lives (one run).
// A file is found by its exact name first; on a case-sensitive file system, else by the
// entries whose names match ignoring ASCII case, in name order. Only regular files count:
// folders, FIFOs, devices and sockets of that name are passed over, and none is ever
// opened in a way that could block.
class TFolderSource : public TGameSource {
 public:
  explicit TFolderSource(const std::string& folder);
  std::optional<TInputFile> Read(std::string_view name, uint64_t maxBytes,
                                 const TSourceReport& report) const override;
  // The entries of the folder whose names match `name` ignoring case, exact match first.
  std::vector<std::string> Matches(std::string_view name) const;

 private:
  std::string folder_;
  bool listed_ = false;  // false when the folder could not be listed: exact names only
  TNameMap<std::vector<std::string>> byLowerName_;
};

// Reads up to maxBytes of one regular file, by its exact path. Nothing when it is not a
// regular file or cannot be opened.
std::optional<TInputFile> ReadRegularFile(const std::string& path, uint64_t maxBytes = kWholeFile);

// An output file written byte for byte. Every write is checked; Close() reports whether
// everything reached the file.
//
// An existing regular file is written over in place and then cut to the new length,
// rather than emptied when opened: it ends with exactly the new bytes all the same (and
// stays the same file, with its links and permissions), but a run into a folder that holds
// an earlier run's listings costs a fraction of the time. Emptying a file first makes the
// file system give back its blocks and, on some (ext4), write the new ones out to the disk
// when the file is closed.
class TFileSink : public TOutputSink {
 public:
  // Creates the file, or opens an existing one; nothing when it cannot be.
  static std::unique_ptr<TFileSink> Create(const std::string& path);
  ~TFileSink() override;
  TFileSink(const TFileSink&) = delete;
  TFileSink& operator=(const TFileSink&) = delete;

  bool Write(std::string_view bytes) override;
  bool Close() override;

 private:
#if defined(_WIN32)
  explicit TFileSink(std::FILE* file) : file_(file) {}
  std::FILE* file_ = nullptr;
#else
  TFileSink(int fd, uint64_t oldSize) : fd_(fd), oldSize_(oldSize) {}
  int fd_ = -1;
  uint64_t oldSize_ = 0;  // of a regular file that was there before: cut to written_ at the end
  uint64_t written_ = 0;
#endif
  bool failed_ = false;
};

// The sink factory a run uses for its listings.
std::unique_ptr<TOutputSink> CreateFileOutput(const std::string& path);

}  // namespace vl::platform
