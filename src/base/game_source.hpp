#pragma once
// Where a run's input files come from. The readers ask for a file of the game folder by the
// name they would open ("VOCAB.997", "script.012") and get the bytes that file holds (an
// extracted resource: its 2-byte header, then its data), wherever those bytes really live:
// loose files in the folder, the game's resource packages, or memory (tests, fuzzing).
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vl {

inline constexpr uint64_t kWholeFile = UINT64_MAX;

// The separator of paths on this platform, used wherever a path is formed from a folder.
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

struct TInputFile {
  std::vector<uint8_t> bytes;  // the first min(length, maxBytes) bytes
  uint64_t length = 0;         // the whole file's length
  // What the file takes where it is stored: its length for a file of its own, the packed
  // data with its header for a resource in a package. Compression is what makes it less.
  uint64_t stored = 0;
  uint64_t Stored() const { return stored != 0 ? stored : length; }
};

// The longest resource file the formats can address: the 2-byte header and 65,535 bytes of
// data (a package's headers hold sizes as 16-bit numbers, and a script's offsets are
// 16-bit). Loose files are read this far at most.
inline constexpr uint64_t kResourceFileLimit = 2 + 0xFFFF;

// Script numbers 0 to 65535, one bit each. Games before the split generation number their
// scripts up to 999; later ones use the whole 16-bit range. Iterating gives the numbers held,
// in rising order, by whole 64-bit words, so a walk over a few hundred numbers does not test
// 65,536 bits one by one.
class TScriptNumbers {
 public:
  static constexpr size_t size() { return 65536; }
  bool operator[](size_t n) const { return test(n); }
  bool test(size_t n) const { return n < size() && ((words_[n >> 6] >> (n & 63)) & 1) != 0; }
  TScriptNumbers& set(size_t n) {
    if (n < size()) words_[n >> 6] |= uint64_t{1} << (n & 63);
    return *this;
  }
  TScriptNumbers& set() {
    words_.fill(~uint64_t{0});
    return *this;
  }
  size_t count() const {
    size_t n = 0;
    for (const uint64_t word : words_) n += static_cast<size_t>(std::popcount(word));
    return n;
  }
  friend TScriptNumbers operator|(TScriptNumbers a, const TScriptNumbers& b) {
    for (size_t i = 0; i < a.words_.size(); ++i) a.words_[i] |= b.words_[i];
    return a;
  }
  // The first number held at or after n, or size().
  size_t Next(size_t n) const {
    for (size_t i = n >> 6; i < words_.size(); ++i) {
      const uint64_t word = i == n >> 6 ? words_[i] & (~uint64_t{0} << (n & 63)) : words_[i];
      if (word != 0) return i * 64 + static_cast<size_t>(std::countr_zero(word));
    }
    return size();
  }
  class const_iterator {
   public:
    const_iterator(const TScriptNumbers& numbers, size_t at) : numbers_(&numbers), at_(at) {}
    unsigned operator*() const { return static_cast<unsigned>(at_); }
    const_iterator& operator++() {
      at_ = numbers_->Next(at_ + 1);
      return *this;
    }
    bool operator!=(const const_iterator& other) const { return at_ != other.at_; }

   private:
    const TScriptNumbers* numbers_;
    size_t at_;
  };
  const_iterator begin() const { return {*this, Next(0)}; }
  const_iterator end() const { return {*this, size()}; }

 private:
  std::array<uint64_t, 65536 / 64> words_{};
};
// The numbers a source that cannot tell may hold: 0 to 999, the numbers the run always
// turns through.
TScriptNumbers NumbersUpTo999();
// The script number of a lower-case file name that holds a script or its heap: "script.NNN"
// and "heap.NNN" (three digits, or more for numbers above 999: the names a number is asked
// for by), and the split generation's patches "NNN.scr" and "NNN.hep", padded to three
// digits or not ("10.scr", "010.scr"); or nothing.
std::optional<unsigned> ScriptNumberOfName(std::string_view lowerName);
// The names a split script's patch half may have, in the order they are looked for: padded
// to three digits ("010.scr"), then unpadded ("10.scr") when that differs.
std::vector<std::string> SplitPatchNames(unsigned scriptNumber, bool heap);
// The other names a loose patch of the file `name` may have: a vocabulary "VOCAB.NNN" is
// also patched as "NNN.voc", padded or not ("997.voc", "0.voc"). None for other names.
std::vector<std::string> PatchAliases(std::string_view name);

// Receives one line of warning text about a file that could not be served.
using TSourceReport = std::function<void(const std::string&)>;

// What a look at a file finds, without anything being reported.
struct TPeek {
  std::optional<TInputFile> file;
  bool damaged = false;  // the source has the file but could not serve it
  // A Read of the file would still report something the look did not (an entry of the
  // folder passed over, a package's notes not yet said): the look must not stand in for
  // that read.
  bool saysMore = false;
};

// What a source may know about the game beyond the bytes of its files. A reader of the
// game's resource packages knows the layout of the resource map: a map of a later layout
// rules out early scripts. A folder of loose files knows nothing here.
enum TMapLayout { mlUnknown, mlSci0, mlSci1, mlSci11, mlSci2 };
struct TSourceEvidence {
  TMapLayout mapLayout = mlUnknown;
};

class TGameSource {
 public:
  virtual ~TGameSource() = default;
  // The file `name` of the game folder, or nothing when the game has no such file or it
  // cannot be read. A source that finds the file damaged says why through `report` (one
  // line) and answers nothing. Safe to call from several threads at once.
  virtual std::optional<TInputFile> Read(std::string_view name, uint64_t maxBytes,
                                         const TSourceReport& report) const = 0;
  // The same file for a look ahead of the run (detection): nothing is reported, and what a
  // source reports only once (a damaged resource, a word on its map) is still reported by
  // the first Read. Sources that never report answer as Read does.
  virtual TPeek Peek(std::string_view name, uint64_t maxBytes) const {
    TPeek peek;
    peek.file = Read(name, maxBytes, [&](const std::string&) { peek.damaged = true; });
    peek.saysMore = peek.damaged;
    return peek;
  }
  virtual TSourceEvidence Evidence() const { return {}; }
  // The lines the source says with its first Read, whatever is read (what its resource map
  // and volumes take away), for a caller that only looks and still tells them (--detect).
  virtual std::vector<std::string> Notes() const { return {}; }
  // The script numbers the source may hold a script or heap of: a number not set is certainly
  // absent, so a run need not ask for it. Sources that cannot tell say every number.
  virtual TScriptNumbers ScriptNumbers() const { return NumbersUpTo999(); }
};

// A map by file name that is searched with a name's view, without making a string of it:
// a run asks for a thousand script names, most of them absent.
struct TNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
template <typename T>
using TNameMap = std::unordered_map<std::string, T, TNameHash, std::equal_to<>>;

// Files held in memory, found by exact name first, then ignoring ASCII case (the first
// match in name order), as a folder on a case-sensitive file system would answer.
class TMemorySource : public TGameSource {
 public:
  void Put(std::string name, std::vector<uint8_t> bytes);
  uint64_t TotalBytes() const;  // of every file held
  std::optional<TInputFile> Read(std::string_view name, uint64_t maxBytes,
                                 const TSourceReport& report) const override;
  TScriptNumbers ScriptNumbers() const override;

 private:
  std::map<std::string, std::vector<uint8_t>, std::less<>> files_;
  // The names by their lower case, so that a run's thousand misses cost a lookup each.
  std::map<std::string, std::set<std::string>, std::less<>> byLowerName_;
};

// Keeps the files a run reads before its scripts (detection reads every script, the class
// table every class script), so that the script pass finds them here instead of reading
// them again. Files are kept, as whole copies, until `budget` bytes are held, and served as
// copies for as long as the source lives (one run). Safe to call from several threads.
class TKeepingSource : public TGameSource {
 public:
  TKeepingSource(const TGameSource& inner, uint64_t budget) : inner_(inner), budget_(budget) {}
  std::optional<TInputFile> Read(std::string_view name, uint64_t maxBytes,
                                 const TSourceReport& report) const override;
  // A look is served from what is kept and keeps what it finds, as a read does, unless the
  // source still has something to say on a read of it (TPeek::saysMore): that file is left
  // for the read to fetch and report.
  TPeek Peek(std::string_view name, uint64_t maxBytes) const override;
  TSourceEvidence Evidence() const override { return inner_.Evidence(); }
  std::vector<std::string> Notes() const override { return inner_.Notes(); }
  TScriptNumbers ScriptNumbers() const override { return inner_.ScriptNumbers(); }

 private:
  struct TKept {
    TInputFile file;
    uint64_t maxBytes = 0;  // what the read that fetched it asked for
  };
  // A kept file that serves `maxBytes`; under mutex_.
  std::optional<TInputFile> Served(std::string_view name, uint64_t maxBytes) const;
  // Keeps a file just fetched, within the budget; under mutex_.
  void Keep(std::string_view name, const TInputFile& file, uint64_t maxBytes) const;
  const TGameSource& inner_;
  const uint64_t budget_;
  mutable std::mutex mutex_;
  mutable TNameMap<TKept> kept_;  // by the name asked for
  mutable uint64_t keptBytes_ = 0;
};

// ASCII-only lower case, as file names are compared ignoring case.
inline char LowerAsciiChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
std::string LowerAscii(std::string_view text);

}  // namespace vl
