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

// An output file written byte for byte. Every write is checked; Close() reports whether
// everything reached the file. Writes after Close() vanish.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Create(const std::string& path);  // create or empty; false when it cannot be
  bool IsOpen() const { return file_ != nullptr; }
  void Write(std::string_view bytes);
  void Write(char c) { Write(std::string_view(&c, 1)); }
  // Closes the file. False when any write or the close itself failed.
  bool Close();
  bool Failed() const { return failed_; }

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace vl::platform
