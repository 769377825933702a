#include "base/game_source.hpp"

#include <algorithm>

#include "base/format.hpp"
#include "base/run_context.hpp"

namespace vl {

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAsciiChar(c);
  return lower;
}

void TMemorySource::Put(std::string name, std::vector<uint8_t> bytes) {
  // Indexed before the move below empties name. Putting the same name again replaces the bytes and
  // leaves the index unchanged, so each indexed name stays a key of files_, which Read relies on.
  byLowerName_[LowerAscii(name)].insert(name);
  files_[std::move(name)] = std::move(bytes);
}

uint64_t TMemorySource::TotalBytes() const {
  uint64_t total = 0;
  for (const auto& file : files_) total += file.second.size();
  return total;
}

std::optional<TInputFile> TMemorySource::Read(std::string_view name, uint64_t maxBytes,
                                              const TSourceReport& /*report*/) const {
  auto found = files_.find(name);
  if (found == files_.end()) {
    auto same = byLowerName_.find(LowerAscii(name));
    for (const std::string& alias : PatchAliases(name)) {
      if (same != byLowerName_.end()) break;
      same = byLowerName_.find(alias);
    }
    if (same == byLowerName_.end()) return std::nullopt;
    found = files_.find(*same->second.begin());  // the first match in name order
  }
  const std::vector<uint8_t>& all = found->second;
  TInputFile file;
  file.length = all.size();
  const size_t take = static_cast<size_t>(std::min<uint64_t>(all.size(), maxBytes));
  file.bytes.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(take));
  return file;
}

TScriptNumbers NumbersUpTo999() {
  TScriptNumbers numbers;
  for (unsigned n = 0; n < 1000; ++n) numbers.set(n);
  return numbers;
}

std::optional<unsigned> ScriptNumberOfName(std::string_view lower) {
  // Up to five digits and at most 65535; `padded`: the name a run asks for, three digits at
  // least and no leading zero beyond them.
  const auto number = [](std::string_view digits, bool padded) -> std::optional<unsigned> {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned n = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 0xFFFF) return std::nullopt;
    const size_t width = n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : n < 10000 ? 4 : 5;
    if (padded ? digits.size() != std::max<size_t>(width, 3) : digits.size() != width && digits.size() != 3)
      return std::nullopt;
    return n;
  };
  for (const std::string_view prefix : {"script.", "heap."})
    if (lower.substr(0, prefix.size()) == prefix) return number(lower.substr(prefix.size()), true);
  if (lower.size() > 4 && (lower.ends_with(".scr") || lower.ends_with(".hep")))
    return number(lower.substr(0, lower.size() - 4), false);
  return std::nullopt;
}

std::vector<std::string> PatchAliases(std::string_view name) {
  constexpr std::string_view kVocab = "vocab.";
  if (name.size() != kVocab.size() + 3 || LowerAscii(name.substr(0, kVocab.size())) != kVocab) return {};
  unsigned n = 0;
  for (const char c : name.substr(kVocab.size())) {
    if (c < '0' || c > '9') return {};
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  std::vector<std::string> names{NumberedName("", n, ".voc")};
  if (n < 100) names.push_back(std::to_string(n) + ".voc");
  return names;
}

std::vector<std::string> SplitPatchNames(unsigned scriptNumber, bool heap) {
  const char* extension = heap ? ".hep" : ".scr";
  std::vector<std::string> names{NumberedName("", scriptNumber, extension)};
  if (scriptNumber < 100) names.push_back(std::to_string(scriptNumber) + extension);
  return names;
}

TScriptNumbers TMemorySource::ScriptNumbers() const {
  TScriptNumbers numbers;
  // Three digits reach 999 at most, so set stays within the bitset. A script and its heap share
  // one bit.
  for (const auto& [lower, names] : byLowerName_)
    if (const auto n = ScriptNumberOfName(lower)) numbers.set(*n);
  return numbers;
}

std::optional<TInputFile> TKeepingSource::Served(std::string_view name, uint64_t maxBytes) const {
  const auto found = kept_.find(name);
  // A file kept from a read that asked for fewer bytes than this one cannot serve it.
  if (found == kept_.end() || maxBytes > found->second.maxBytes) return std::nullopt;
  TInputFile file = found->second.file;
  if (file.bytes.size() > maxBytes) file.bytes.resize(static_cast<size_t>(maxBytes));
  return file;
}

void TKeepingSource::Keep(std::string_view name, const TInputFile& file, uint64_t maxBytes) const {
  const auto found = kept_.find(name);
  const uint64_t replaced = found == kept_.end() ? 0 : found->second.file.bytes.size();
  // The replaced copy's bytes come off before the test: with a budget of 100 and 80 held, 40 bytes
  // replacing 30 make 90 and fit. A file that does not fit is not kept, and an older copy stays.
  if (keptBytes_ - replaced + file.bytes.size() <= budget_) {
    keptBytes_ = keptBytes_ - replaced + file.bytes.size();
    kept_[std::string(name)] = TKept{file, maxBytes};
  }
}

std::optional<TInputFile> TKeepingSource::Read(std::string_view name, uint64_t maxBytes,
                                               const TSourceReport& report) const {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (auto file = Served(name, maxBytes)) return file;
  }
  // The lock is released while the inner source reads, so other threads can still be served. Two
  // may fetch the same file at once; the later Keep replaces the earlier copy without counting it
  // twice.
  std::optional<TInputFile> file = inner_.Read(name, maxBytes, report);
  if (file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Keep(name, *file, maxBytes);
  }
  return file;
}

TPeek TKeepingSource::Peek(std::string_view name, uint64_t maxBytes) const {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (auto file = Served(name, maxBytes)) return {std::move(file), false};
  }
  TPeek peek = inner_.Peek(name, maxBytes);
  // Keeping a file that saysMore would let a later Read be served from here, and the inner
  // source's report would be lost.
  if (peek.file && !peek.saysMore) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Keep(name, *peek.file, maxBytes);
  }
  return peek;
}

// Numbers are padded to three digits: 7 gives "script.007".
std::string ScriptFileName(unsigned scriptNumber) { return NumberedName("script.", scriptNumber, ""); }
std::string HeapFileName(unsigned scriptNumber) { return NumberedName("heap.", scriptNumber, ""); }

std::optional<TInputFile> ReadSplitHalf(const TRunContext& run, unsigned scriptNumber, bool heap) {
  // A patch of the split generation's own naming ("012.scr", "12.scr", "012.hep") goes first.
  for (const std::string& name : SplitPatchNames(scriptNumber, heap))
    if (auto patch = run.ReadGameFile(name, kScriptFileLimit)) return patch;
  return run.ReadGameFile(heap ? HeapFileName(scriptNumber) : ScriptFileName(scriptNumber), kScriptFileLimit);
}

TPeek PeekSplitHalf(const TGameSource& source, unsigned scriptNumber, bool heap, uint64_t maxBytes) {
  for (const std::string& name : SplitPatchNames(scriptNumber, heap)) {
    TPeek patch = source.Peek(name, maxBytes);
    if (patch.file || patch.damaged) return patch;
  }
  return source.Peek(heap ? HeapFileName(scriptNumber) : ScriptFileName(scriptNumber), maxBytes);
}

std::string ScriptPath(const std::string& directory, unsigned scriptNumber) {
  return directory + kPathSeparator + ScriptFileName(scriptNumber);
}

}  // namespace vl
