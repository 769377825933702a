#pragma once
// The file system as the rest of the program sees it: directory tests, the current
// directory, whole-file input with case-insensitive lookup, and checked output files.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::platform {

#if defined(_WIN32)
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// True when the text, taken as it stands, names an existing directory. Empty text: false.
bool DirectoryExists(const std::string& path);

// The process's current directory, without a trailing separator (except at a root).
std::string CurrentDirectory();

// Removes one trailing separator, if the text ends with one.
void TrimOneSeparator(std::string& path);

// While one of these lives, the case-insensitive lookup lists each folder only once. Use it
// around work during which the input files do not change, such as one run.
class InputLookupScope {
 public:
  InputLookupScope();
  ~InputLookupScope();
  InputLookupScope(const InputLookupScope&) = delete;
  InputLookupScope& operator=(const InputLookupScope&) = delete;
};

// Opens an input file for binary reading: by its exact name first; on a case-sensitive
// file system, else by the directory entry whose name matches ignoring ASCII case.
std::FILE* OpenInput(const std::string& path);

// An input file opened with OpenInput, read by position.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool Open(const std::string& path);
  uint64_t Length() const { return length_; }
  // Up to maxBytes bytes from byte position `from`; fewer at the end of the file.
  std::vector<uint8_t> Read(uint64_t from, uint64_t maxBytes);

 private:
  std::FILE* file_ = nullptr;
  uint64_t length_ = 0;
};

// Reads up to maxBytes bytes starting at byte position `from` of an input file. Returns
// nothing when the file cannot be opened. `totalLength` receives the file's length.
std::optional<std::vector<uint8_t>> ReadInput(const std::string& path, uint64_t from = 0,
                                              uint64_t maxBytes = UINT64_MAX,
                                              uint64_t* totalLength = nullptr);

// An output file written byte for byte. Every write is checked; Close() reports whether
// everything reached the file. After Drop() the file is closed and later writes vanish.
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
  // Closes the file (result as Close) and ignores every later write.
  bool Drop();
  bool Failed() const { return failed_; }

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace vl::platform
