#include "site/site.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "platform/memory.hpp"
#include "platform/paths.hpp"
#include "model/image.hpp"
#include "site/assets.hpp"
#include "site/game_index.hpp"
#include "site/listing_facts.hpp"
#include "site/listing_marks.hpp"
#include "site/page_parts.hpp"
#include "site/pages.hpp"

namespace vl::site {
namespace {

using sv = std::string_view;

// Passes everything on to the file and gathers the bytes, and a script listing's marks as its
// writer reports them; once the file is whole, the listing's facts are made from both, and the
// builder is told where the file is, what it holds and what was written.
class TReadingSink : public TOutputSink {
 public:
  TReadingSink(std::unique_ptr<TOutputSink> inner, TSiteBuilder& builder, std::string path,
               std::optional<int> number, std::optional<int> source = std::nullopt)
      : inner_(std::move(inner)), builder_(builder), path_(std::move(path)), number_(number), source_(source) {}
  bool Write(std::string_view bytes) override {
    ok_ = inner_->Write(bytes) && ok_;
    if (ok_) bytes_.append(bytes);
    return ok_;
  }
  TMarkSink* Marks() override { return number_ && !source_ ? &marks_ : nullptr; }
  bool Close() override {
    ok_ = inner_->Close() && ok_;
    if (ok_ && !closed_) {
      std::unique_ptr<TListingFacts> facts;
      if (source_) {
        builder_.KeepSource(*source_, path_, {bytes_.size(), ContentHash(bytes_)});
      } else if (number_) {
        facts = FactsOf(*number_, bytes_, marks_.Marks(), builder_.Memory());
      }
      if (!source_) builder_.Keep(path_, std::move(facts), {bytes_.size(), ContentHash(bytes_)});
    }
    closed_ = true;
    std::string().swap(bytes_);
    marks_.Clear();
    return ok_;
  }

 private:
  std::unique_ptr<TOutputSink> inner_;
  TSiteBuilder& builder_;
  std::string path_;
  std::optional<int> number_;
  std::optional<int> source_;
  std::string bytes_;  // what was written, until the file is closed
  TMarkList marks_;    // what its writer marked in it
  bool ok_ = true;
  bool closed_ = false;
};

// "012.sca" gives 12, "1234.sca" 1234 (three digits or more, up to 65535); other names nothing.
std::optional<int> ListingNumber(sv name) {
  if (name.size() < 7 || name.size() > 9 || !name.ends_with(".sca")) return std::nullopt;
  int n = 0;
  for (size_t i = 0; i + 4 < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// "src/012.sc" (a script's source, as --source writes it) gives 12; other paths nothing.
std::optional<int> SourceNumber(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos || slash < 3) return std::nullopt;
  const sv folder = sv(path).substr(slash - 3, 3);
  if (folder != "src" || (slash > 3 && path[slash - 4] != '/' && path[slash - 4] != '\\')) return std::nullopt;
  const sv name = sv(path).substr(slash + 1);
  if (name.size() < 6 || name.size() > 8 || !name.ends_with(".sc")) return std::nullopt;
  int n = 0;
  for (size_t i = 0; i + 3 < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

bool IsVocabularyListing(sv name) {
  return name == "vocab000.txt" || name == "vocab900.txt" || name == "vocab996.txt" || name == "vocab997.txt" ||
         name == "vocab999.txt";
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Hands out pieces of one large block, never taking one back until the block is reset;
// what does not fit (or asks for more alignment than it keeps) comes from the heap.
class TArena final : public std::pmr::memory_resource {
 public:
  explicit TArena(size_t bytes) : block_(bytes) {}
  // Only when nothing handed out lives any more.
  void Reset() { used_ = 0; }

 private:
  static constexpr size_t kAlign = alignof(std::max_align_t);
  void* do_allocate(size_t bytes, size_t alignment) override {
    if (block_.Data() && alignment <= kAlign && bytes <= block_.Size()) {
      const size_t need = (bytes + kAlign - 1) & ~(kAlign - 1);
      const size_t at = used_.fetch_add(need, std::memory_order_relaxed);
      if (at <= block_.Size() - need) return block_.Data() + at;
    }
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* p, size_t bytes, size_t alignment) override {
    const auto* at = static_cast<const char*>(p);
    if (block_.Data() && at >= block_.Data() && at < block_.Data() + block_.Size()) return;
    std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  platform::TLargeBlock block_;
  std::atomic<size_t> used_{0};
};

// Room for the facts of the largest games many times over; only what is used is ever touched.
constexpr size_t kArenaBytes = size_t{1} << 30;

TSiteBuilder::TSiteBuilder() : arena_(std::make_unique<TArena>(sizeof(void*) >= 8 ? kArenaBytes : kArenaBytes / 16)) {}

std::pmr::memory_resource* TSiteBuilder::Memory() { return arena_.get(); }
TSiteBuilder::~TSiteBuilder() = default;

void TSiteBuilder::Attach(TRunContext& run) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    scripts_.clear();
    vocabularies_.clear();
    rooms_.clear();
    sources_.clear();
    newRoomRead_ = false;
    arena_->Reset();
  }
  run.OnScriptWalked = [this](const TScriptContext& ctx, const TByteView& script, const TByteView& heap) {
    std::optional<uint16_t> selector;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!newRoomRead_) newRoom_ = NewRoomSelector(ctx.vocab);
      newRoomRead_ = true;
      selector = newRoom_;
    }
    TRoomWays ways = FindRoomWays(ctx, selector, script, heap);
    const std::lock_guard<std::mutex> lock(mutex_);
    rooms_[ways.script] = std::move(ways);
  };
  inner_ = run.OpenOutput;
  run.OpenOutput = [this, inner = inner_](const std::string& path,
                                            std::string* refusal) -> std::unique_ptr<TOutputSink> {
    std::unique_ptr<TOutputSink> sink = inner ? inner(path, refusal) : nullptr;
    const std::string name = BaseName(path);
    const std::optional<int> number = ListingNumber(name);
    if (!sink) return sink;
    if (const std::optional<int> source = SourceNumber(path))
      return std::make_unique<TReadingSink>(std::move(sink), *this, path, std::nullopt, source);
    if (!number && !IsVocabularyListing(name)) return sink;
    return std::make_unique<TReadingSink>(std::move(sink), *this, path, number);
  };
}

void TSiteBuilder::Detach(TRunContext& run) {
  if (inner_) run.OpenOutput = inner_;
  run.OnScriptWalked = nullptr;
}

void TSiteBuilder::Keep(const std::string& path, std::unique_ptr<TListingFacts> facts, TWritten written) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (facts) {
    facts->path = path;
    facts->hash = written.hash;
    const int number = facts->number;
    scripts_[number] = std::move(facts);
  } else {
    vocabularies_[BaseName(path)] = {path, written};
  }
}

void TSiteBuilder::KeepSource(int script, const std::string& path, TWritten written) {
  const std::lock_guard<std::mutex> lock(mutex_);
  sources_[script] = {path, written};
}

std::string TSiteBuilder::SiteFolder(const std::string& outputDirectory) {
  return platform::JoinPath(outputDirectory, "html");
}
std::string TSiteBuilder::IndexPage(const std::string& outputDirectory) {
  return platform::JoinPath(SiteFolder(outputDirectory), "index.html");
}

bool TSiteBuilder::Write(const TRunContext& run) {
  const std::lock_guard<std::mutex> lock(mutex_);
  TSiteFiles files{run, inner_, SiteFolder(run.OutputDirectory)};
  if (!platform::MakeFolder(files.folder)) {
    run.ReportListingFailure("** Error: Unable to make folder " + files.folder + "!");
    return false;
  }
  TGameIndex index(scripts_);
  for (const auto& source : sources_) index.sourcePages.insert(source.first);

  files.Put("site.css", kSiteCss);
  files.Put("site.js", kSiteJs);

  std::string pageText;                         // one buffer for every page
  std::pmr::vector<uint8_t> listing(Memory());  // and one for every listing read back
  const TGameCounts counts = WriteScriptPages(files, scripts_, index, pageText, listing);
  WriteSearchIndex(files, scripts_, index, pageText);
  const std::string vocabLinks = WriteVocabularyPages(files, vocabularies_, pageText, listing);
  WriteMapPage(files, rooms_, scripts_, pageText);
  WriteSourcePages(files, sources_, index, pageText, listing);
  WriteIndexPages(files, scripts_, index, counts, generationLine_, vocabLinks, pageText);
  return files.ok;
}

}  // namespace vl::site
