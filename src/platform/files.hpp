#pragma once
// The file system as the rest of the program sees it: directory tests, the current
// directory, a game folder's loose input files, and checked output files.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "base/game_source.hpp"

namespace vl::platform {

inline constexpr char kSeparator = kPathSeparator;

// True when the text, taken as it stands, names an existing directory. Empty text: false.
bool DirectoryExists(const std::string& path);

// The process's current directory, without a trailing separator (except at a root).
std::string CurrentDirectory();

// Removes one trailing separator, if the text ends with one.
void TrimOneSeparator(std::string& path);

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
  std::unordered_map<std::string, std::vector<std::string>> byLowerName_;
};

// Reads up to maxBytes of one regular file, by its exact path. Nothing when it is not a
// regular file or cannot be opened.
std::optional<TInputFile> ReadRegularFile(const std::string& path, uint64_t maxBytes = kWholeFile);

// How long a listing may grow: 64 bytes for each byte of the input it is made from, and
// 4 KiB besides. Well-formed files stay far below it (their listings are a few times their
// size); a hostile file that names one long text thousands of times is stopped by it.
inline constexpr uint64_t kListingBytesPerInputByte = 64;
inline constexpr uint64_t kListingAllowance = 4096;
inline constexpr uint64_t ListingLimit(uint64_t inputBytes) {
  return kListingBytesPerInputByte * inputBytes + kListingAllowance;
}

// An output file written byte for byte. Every write is checked; Close() reports whether
// everything reached the file. Writes after Close() vanish, and so does every write from
// the first that would take the file past its limit on.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Create(const std::string& path);  // create or empty; no limit; false when it cannot be
  void SetLimit(uint64_t bytes) { limit_ = bytes; }
  // True once a write was refused for the limit: the file ends before it.
  bool Cut() const { return cut_; }
  bool IsOpen() const { return file_ != nullptr; }
  void Write(std::string_view bytes);
  void Write(char c) { Write(std::string_view(&c, 1)); }
  // Closes the file. False when any write or the close itself failed.
  bool Close();
  bool Failed() const { return failed_; }

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  uint64_t written_ = 0;
  uint64_t limit_ = UINT64_MAX;
  bool cut_ = false;
};

}  // namespace vl::platform
