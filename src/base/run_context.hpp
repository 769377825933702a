#pragma once
// What every subsystem of a run sees: the generation settings, the two directory texts and
// the reporting channels. The run driver's TRunState (app/) extends it with the tables.
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/game_source.hpp"
#include "base/text_writer.hpp"

namespace vl {

struct TScriptContext;  // model/image.hpp: what one script's walk works on

enum TSciVersion { svEarlySci0, svSci0, svSci1, svSci11, svSci2 };

// The three things the engine generation decides, as the readers see them. An explicit
// generation sets all three (SetVersion); detection from the game's files may set any mix.
struct TGenerationSettings {
  bool ReadsWordList = true;       // the word list is read ("1.000.000+" skips it)
  bool KernelTableCounted = true;  // VOCAB.999 is a counted table, else zero-ended names
  bool EarlyScripts = false;       // blocks start at offset 2; selector numbers are halved
  bool SplitScripts = false;       // "1.001.000+": each script is a script and a heap resource
  // The word list is VOCAB.900 in the layout of later parser games, not VOCAB.000. No
  // generation reads it; only detection chooses it.
  bool WordListInVocab900 = false;
  // "2.000.000+": the frame operand (argument bytes) of call, callk, callb, calle, send,
  // self and super is two bytes in both forms.
  bool WideFrames = false;
  bool operator==(const TGenerationSettings&) const = default;
};

// The settings of an explicit generation, and the generation whose settings these are.
constexpr TGenerationSettings SettingsOf(TSciVersion version) {
  if (version == svSci11) return {false, true, false, true};
  if (version == svSci2) return {false, true, false, true, false, true};
  return {version != svSci1, version != svSci1, version == svEarlySci0, false};
}
constexpr std::optional<TSciVersion> VersionOf(const TGenerationSettings& settings) {
  for (TSciVersion v : {svEarlySci0, svSci0, svSci1, svSci11, svSci2})
    if (SettingsOf(v) == settings) return v;
  return std::nullopt;
}
// The window's caption of a generation: "<= 0.000.343", "0.000.343+", "1.000.000+",
// "1.001.000+" or "2.000.000+".
constexpr const char* VersionCaption(TSciVersion version) {
  return version == svEarlySci0 ? "<= 0.000.343"
         : version == svSci0    ? "0.000.343+"
         : version == svSci1    ? "1.000.000+"
         : version == svSci11   ? "1.001.000+"
                                : "2.000.000+";
}

struct TRunContext {
  TGenerationSettings Generation = SettingsOf(svSci0);
  std::string GameDirectory;
  std::string OutputDirectory;
  // The game's files for this run; set by the run driver (or a test) before any reader runs.
  const TGameSource* Source = nullptr;
  // Creates the output at `path` (a listing); nothing when it cannot be created. When what
  // stands at `path` is refused on purpose (a link, a FIFO, a device, a read-only file),
  // `refusal` (when given) gets the reason, a sentence that begins with the path.
  std::function<std::unique_ptr<TOutputSink>(const std::string& path, std::string* refusal)> OpenOutput;

  // Bound by the front end: the Messages list, the status line and the modal message box.
  std::function<void(const std::string&)> OnMessage;
  std::function<void(const std::string&)> OnStatus;
  std::function<void(const std::string&)> OnMessageBox;
  // The diagnostic line of a failed declaration; unbound, it goes to standard error.
  std::function<void(const std::string&)> OnDiagnostic;
  // Told of each script once its walk is over, before its bytes are let go, on the thread
  // that walked it (a run's workers call their copies): the walk's state and the bytes it
  // read (a script of blocks: its data; a split script: its script and heap resources). The
  // HTML site binds it.
  std::function<void(const TScriptContext&, const TByteView& script, const TByteView& heap)> OnScriptWalked;

  void AddMessage(const std::string& text) const {
    if (OnMessage) OnMessage(text);
  }
  void SetStatus(const std::string& text) const {
    if (OnStatus) OnStatus(text);
  }
  void ShowMessageBox(const std::string& text) const {
    if (OnMessageBox) OnMessageBox(text);
  }
  void Diagnose(const std::string& text) const {
    if (OnDiagnostic) {
      OnDiagnostic(text);
      return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  }

  // A listing that could not be created or written whole: the message is added and the
  // run counts the loss, so that a front end can tell the run did not deliver everything.
  void ReportListingFailure(const std::string& message) const {
    ++*listingFailures_;
    AddMessage(message);
  }
  unsigned ListingFailures() const { return *listingFailures_; }

  // The file `name` of the game folder; a damaged file is reported as a message.
  std::optional<TInputFile> ReadGameFile(std::string_view name, uint64_t maxBytes = kWholeFile) const {
    if (!Source) return std::nullopt;
    return Source->Read(name, maxBytes, [this](const std::string& text) { AddMessage(text); });
  }

  std::unique_ptr<TOutputSink> CreateOutput(const std::string& path, std::string* refusal = nullptr) const {
    return OpenOutput ? OpenOutput(path, refusal) : nullptr;
  }

  void SetVersion(TSciVersion version) { Generation = SettingsOf(version); }
  // The generation whose settings the run has; none for a mix that detection chose.
  std::optional<TSciVersion> Version() const { return VersionOf(Generation); }

 protected:
  void ResetListingFailures() { *listingFailures_ = 0; }

 private:
  // Shared by the copies a run's workers make, so that every lost listing is counted.
  std::shared_ptr<std::atomic<unsigned>> listingFailures_ = std::make_shared<std::atomic<unsigned>>(0);
};

// The longest script file the format can address: the 2-byte header and 65,535 bytes of
// data, every offset being a 16-bit number.
inline constexpr uint64_t kScriptFileLimit = kResourceFileLimit;

// How long the listing of `file` may grow: ListingLimit of its bytes, but of no more than
// kUnpackedPerStoredByte bytes for each byte the file takes where it is stored. A packed
// resource may unpack to hundreds of times its packed size; so the listings of a whole run
// stay within 64 x 8 = 512 bytes for each byte of the game's scripts and vocabularies as
// they are stored (plus 4 KiB each), whatever the packing. Real scripts pack to a fifth of
// their size at best and list in under 50 bytes for each packed byte, so no real game
// comes near it; a loose file is stored as its own bytes, so only the first bound holds it.
inline constexpr uint64_t kUnpackedPerStoredByte = 8;
// The bytes of `file` that its listing is measured by: all it holds, but no more than
// kUnpackedPerStoredByte for each byte it takes where it is stored.
inline uint64_t ListedBytesOf(const TInputFile& file) {
  const uint64_t size = file.bytes.size();
  const uint64_t reach = kUnpackedPerStoredByte * file.Stored();
  return size < reach ? size : reach;
}
inline uint64_t ListingLimitOf(const TInputFile& file) { return ListingLimit(ListedBytesOf(file)); }

// "script.NNN", and the path that messages and the status line show for it.
std::string ScriptFileName(unsigned scriptNumber);
// "heap.NNN": the data half of a script of the split generation.
std::string HeapFileName(unsigned scriptNumber);
// The script (heap false) or heap half of a split script: the patch "NNN.scr" / "NNN.hep"
// first, then "script.NNN" / "heap.NNN" (itself a loose file first, then a packed one).
std::optional<TInputFile> ReadSplitHalf(const TRunContext& run, unsigned scriptNumber, bool heap);
TPeek PeekSplitHalf(const TGameSource& source, unsigned scriptNumber, bool heap,
                    uint64_t maxBytes = kScriptFileLimit);
std::string ScriptPath(const std::string& directory, unsigned scriptNumber);

}  // namespace vl
