#include "site/site.hpp"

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
#include "site/assets.hpp"
#include "site/game_index.hpp"
#include "site/listing_facts.hpp"
#include "site/listing_reader.hpp"
#include "site/page_parts.hpp"
#include "site/pages.hpp"

namespace vl::site {
namespace {

using sv = std::string_view;

// Passes everything on to the file, and reads a listing's facts on the way; once the file
// is whole, the builder is told where it is and what it holds.
class TReadingSink : public TOutputSink {
 public:
  TReadingSink(std::unique_ptr<TOutputSink> inner, TSiteBuilder& builder, std::string path,
               std::optional<int> number)
      : inner_(std::move(inner)), builder_(builder), path_(std::move(path)) {
    if (number) reader_.emplace(*number, builder.Memory());
  }
  bool Write(std::string_view bytes) override {
    ok_ = inner_->Write(bytes) && ok_;
    if (ok_ && reader_) reader_->Feed(bytes);
    return ok_;
  }
  bool Close() override {
    ok_ = inner_->Close() && ok_;
    if (ok_ && !closed_) builder_.Keep(path_, reader_ ? reader_->Finish() : nullptr);
    closed_ = true;
    return ok_;
  }

 private:
  std::unique_ptr<TOutputSink> inner_;
  TSiteBuilder& builder_;
  std::string path_;
  std::optional<TListingReader> reader_;
  bool ok_ = true;
  bool closed_ = false;
};

// "012.sca" gives 12; other names nothing.
std::optional<int> ListingNumber(sv name) {
  if (name.size() != 7 || name.substr(3) != ".sca") return std::nullopt;
  int n = 0;
  for (size_t i = 0; i < 3; ++i) {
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
    arena_->Reset();
  }
  run.OnScriptWalked = [this](const TScriptContext& ctx) {
    TRoomWays ways = FindRoomWays(ctx);
    const std::lock_guard<std::mutex> lock(mutex_);
    rooms_[ways.script] = std::move(ways);
  };
  inner_ = run.OpenOutput;
  run.OpenOutput = [this, inner = inner_](const std::string& path,
                                            std::string* refusal) -> std::unique_ptr<TOutputSink> {
    std::unique_ptr<TOutputSink> sink = inner ? inner(path, refusal) : nullptr;
    const std::string name = BaseName(path);
    const std::optional<int> number = ListingNumber(name);
    if (!sink || (!number && !IsVocabularyListing(name))) return sink;
    return std::make_unique<TReadingSink>(std::move(sink), *this, path, number);
  };
}

void TSiteBuilder::Detach(TRunContext& run) {
  if (inner_) run.OpenOutput = inner_;
  run.OnScriptWalked = nullptr;
}

void TSiteBuilder::Keep(const std::string& path, std::unique_ptr<TListingFacts> facts) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (facts) {
    facts->path = path;
    const int number = facts->number;
    scripts_[number] = std::move(facts);
  } else {
    vocabularies_[BaseName(path)] = path;
  }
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
  const TGameIndex index(scripts_);

  files.Put("site.css", kSiteCss);
  files.Put("site.js", kSiteJs);

  std::string pageText;                         // one buffer for every page
  std::pmr::vector<uint8_t> listing(Memory());  // and one for every listing read back
  const TGameCounts counts = WriteScriptPages(files, scripts_, index, pageText, listing);
  WriteSearchIndex(files, scripts_, index, pageText);
  const std::string vocabLinks = WriteVocabularyPages(files, vocabularies_, pageText, listing);
  WriteMapPage(files, rooms_, scripts_, pageText);
  WriteIndexPages(files, scripts_, index, counts, generationLine_, vocabLinks, pageText);
  return files.ok;
}

}  // namespace vl::site
