#include "site/site.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <thread>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "model/image.hpp"
#include "site/assets.hpp"
#include "site/game_index.hpp"
#include "site/listing_facts.hpp"
#include "site/listing_marks.hpp"
#include "site/page_parts.hpp"
#include "site/pages.hpp"
#include "vocab/vocab_tables.hpp"

namespace vl::site {
namespace {

using sv = std::string_view;

// What a sink of the site holds a file for.
enum TKept : uint8_t { kScriptListing, kVocabularyListing, kSource };

// Passes everything on to the file and holds its bytes while it is written, and a script
// listing's marks as its writer reports them; once the file is whole, the builder makes its
// page from them at once, on this thread, and the bytes are let go. Bytes that its writer
// leaves where they are until the file is closed (WriteLast; a listing written in one piece,
// most are) are not copied.
class TPageSink : public TOutputSink {
 public:
  TPageSink(std::unique_ptr<TOutputSink> inner, TSiteBuilder& builder, std::string path, TKept kept, int number)
      : inner_(std::move(inner)), builder_(builder), path_(std::move(path)), kept_(kept), number_(number) {}
  bool Write(std::string_view bytes) override {
    ok_ = inner_->Write(bytes) && ok_;
    if (ok_) Keep(bytes);
    return ok_;
  }
  bool WriteLast(std::string_view bytes) override {
    ok_ = inner_->Write(bytes) && ok_;
    if (ok_) {
      if (bytes_.empty()) held_ = bytes;
      else Keep(bytes);
    }
    return ok_;
  }
  TMarkSink* Marks() override { return kept_ == kVocabularyListing ? nullptr : &marks_; }
  bool Close() override {
    ok_ = inner_->Close() && ok_;
    if (!closed_) {
      closed_ = true;
      // The text, and past it kReadPast bytes that may be read: the writer's, or NULs added.
      sv text = held_;
      if (!held_.data()) {
        const size_t size = bytes_.size();
        bytes_.append(kReadPast, '\0');  // what the page's escaping may read in passing
        text = sv(bytes_).substr(0, size);
      }
      if (!ok_) {
        builder_.NotWritten(path_);
      } else if (kept_ == kVocabularyListing) {
        builder_.VocabularyWritten(path_, text);
      } else if (kept_ == kScriptListing) {
        builder_.ListingWritten(path_, number_, text, std::move(bytes_), marks_.Take());
      } else {
        builder_.SourceWritten(path_, number_, text, marks_.Take());
      }
      std::string().swap(bytes_);
      held_ = {};
      marks_.Clear();
    }
    return ok_;
  }

 private:
  void Keep(std::string_view bytes) {
    // Room for the bytes the page's escaping may read past the end too, so that Close does
    // not copy the listing again to add them.
    const size_t needed = bytes_.size() + bytes.size() + kReadPast;
    if (needed > bytes_.capacity()) bytes_.reserve(std::max(needed, 2 * bytes_.capacity()));
    bytes_.append(bytes);
  }
  std::unique_ptr<TOutputSink> inner_;
  TSiteBuilder& builder_;
  std::string path_;
  TKept kept_;
  int number_;
  std::string bytes_;  // what was written, until the file is closed
  sv held_;            // or where its writer holds it (WriteLast)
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

// The folder a file is in ("." for a bare name).
std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Names for a run that walked no script: nothing links through them.
const TSiteNames& NoNames() {
  static const TSiteNames none;
  return none;
}

}  // namespace

// Where the exports of each script that lie in its code start (kNotCode for the others): a
// block script's from its export block, found when it is walked or, for a script not walked
// yet, read from its file the first time a page asks; a split script's, those that are not
// objects, from the tables the run read before its pass.
class TSiteExports final : public TExportCounts {
 public:
  explicit TSiteExports(const TScriptContext& ctx) : source_(ctx.run.Source), early_(ctx.run.Generation.EarlyScripts) {
    if (!ctx.run.Generation.SplitScripts) return;
    split_ = true;
    for (size_t s = 0; s < ctx.vocab.splitExports.size(); ++s) {
      std::vector<uint32_t>& offsets = tables_[static_cast<uint32_t>(s)];
      for (const TSplitExport& e : ctx.vocab.splitExports[s]) offsets.push_back(e.isObject ? kNotCode : e.value);
    }
  }
  // A block script as its walk leaves it.
  void Walked(const TScriptImage& im) {
    if (split_) return;
    std::vector<uint32_t> offsets;
    for (uint32_t entry = im.publics.start; entry < im.publics.end; entry += 2) {
      const uint16_t at = im.Word(entry);
      offsets.push_back(at >= im.codeStart && at < im.codeEnd ? at : kNotCode);
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    tables_[static_cast<uint32_t>(im.scriptNumber)] = std::move(offsets);
  }
  std::vector<uint32_t> Offsets(uint32_t script) const override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return Find(script);
  }
  bool IsProcedure(uint32_t script, uint32_t n) const override {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::vector<uint32_t>& offsets = Find(script);
    return n < offsets.size() && offsets[n] != kNotCode;
  }

 private:
  const std::vector<uint32_t>& Find(uint32_t script) const {
    auto it = tables_.find(script);
    if (it == tables_.end()) {
      std::vector<uint32_t> offsets;
      if (!split_ && source_ && script <= 999) {
        const TPeek peek = source_->Peek(ScriptFileName(script), kScriptFileLimit);
        if (peek.file) offsets = Read(peek.file->bytes);
      }
      it = tables_.emplace(script, std::move(offsets)).first;
    }
    return it->second;
  }
  // The export block's entries and the code's span, walking the blocks as the walk's first
  // pass does.
  std::vector<uint32_t> Read(const std::vector<uint8_t>& file) const {
    if (file.size() < 2) return {};
    const TByteView data(file.data() + 2, std::min<size_t>(file.size() - 2, 0xFFFF));
    uint32_t codeStart = 0xFFFF, codeEnd = 0, publicsStart = 0, publicsEnd = 0;
    for (uint32_t cursor = early_ ? 2 : 0; cursor < data.Size();) {
      const uint16_t type = data.Word(cursor);
      if (type == btEnd) break;
      const auto end = static_cast<uint16_t>(cursor + data.Word(cursor + 2));
      if (end <= cursor) break;
      if (type == btCode) {
        if (codeStart == 0xFFFF) codeStart = cursor + 4;
        codeEnd = end;
      } else if (type == btPublic) {
        publicsStart = cursor + 6;
        publicsEnd = end;
      }
      cursor = end;
    }
    std::vector<uint32_t> offsets;
    for (uint32_t entry = publicsStart; entry < publicsEnd; entry += 2) {
      const uint16_t at = data.Word(entry);
      offsets.push_back(at >= codeStart && at < codeEnd ? at : kNotCode);
    }
    return offsets;
  }

  const TGameSource* source_;
  bool early_;
  bool split_ = false;
  mutable std::mutex mutex_;
  mutable std::map<uint32_t, std::vector<uint32_t>> tables_;  // by script: where each export starts
};

void TSiteNames::Read(const TVocabTables& vocab, const TScriptNumbers& held) {
  halvesSelectors = vocab.halvesSelectors;
  // Each named number's id (the first number of its name) and that id's digits, by number.
  const auto number = [](const auto& texts, TFirstIds& ids, std::vector<uint32_t>& idOfNumber,
                         std::vector<TIdDigits>& digits) {
    idOfNumber.assign(texts.size(), UINT32_MAX);
    digits.assign(texts.size(), TIdDigits{});
    for (size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].empty()) continue;
      ids.Add(texts[i], static_cast<uint32_t>(i));
      idOfNumber[i] = ids.Find(texts[i]).value_or(UINT32_MAX);
      if (idOfNumber[i] != UINT32_MAX) digits[i] = TIdDigits(idOfNumber[i]);
    }
  };
  number(vocab.selectors, selectors, selectorIdOfNumber, selectorIdDigits);
  number(vocab.kernels, kernels, kernelIdOfNumber, kernelIdDigits);
  classScript.assign(vocab.classes.size(), -1);
  for (size_t c = 0; c < vocab.classes.size(); ++c) {
    const TClassEntry& entry = vocab.classes[c];
    // Only a class whose block was found is declared in its script's listing.
    if (!entry.name || !entry.blockPosition || !entry.scriptRead) continue;
    classes.Add(*entry.name, static_cast<uint32_t>(c));
    classScript[c] = entry.scriptNumber;
  }
  // Each script's classes, known by their names: the ids its pages give.
  for (const auto& [name, c] : classes.Sorted())
    if (classScript[c] >= 0) classesOf[classScript[c]].push_back(c);
  scripts = held;
}

TSiteBuilder::TSiteBuilder() = default;
TSiteBuilder::~TSiteBuilder() = default;

void TSiteBuilder::Attach(TRunContext& run) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    scripts_.clear();
    vocabularies_.clear();
    rooms_.clear();
    sources_.clear();
    pending_.clear();
    pendingVocabularies_.clear();
    folders_.clear();
    refusedFolders_.clear();
    failures_.clear();
    names_.reset();
    exports_.reset();
    namesRead_ = false;
  }
  run.OnScriptWalked = [this](const TScriptContext& ctx, const TByteView& script, const TByteView& heap) {
    std::optional<uint16_t> selector;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!namesRead_) {
        // The vocabularies stay as they are for the whole script pass: read once, before any
        // script's page is made (its listing closes after its walk).
        newRoom_ = NewRoomSelector(ctx.vocab);
        auto names = std::make_unique<TSiteNames>();
        TScriptNumbers all;
        names->Read(ctx.vocab, ctx.run.Source ? ctx.run.Source->ScriptNumbers() : all.set());
        names->sourcePages = sourcePages_;
        exports_ = std::make_unique<TSiteExports>(ctx);
        names->exports = exports_.get();
        names_ = std::move(names);
        namesRead_ = true;
        FlushVocabularies();
        if (!sourcePages_) {
          // A listing whose page waited for the names (see ListingWritten).
          std::map<int, TPendingListing> waiting;
          waiting.swap(pending_);
          mutex_.unlock();
          for (auto& [n, listing] : waiting) MakeListingPage(listing, nullptr);
          mutex_.lock();
        }
      }
      selector = newRoom_;
    }
    exports_->Walked(ctx.image);
    TRoomWays ways = FindRoomWays(ctx, selector, script, heap);
    const std::lock_guard<std::mutex> lock(mutex_);
    rooms_[ways.script] = std::move(ways);
  };
  inner_ = run.OpenOutput;
  run.OpenOutput = [this, inner = inner_](const std::string& path,
                                            std::string* refusal) -> std::unique_ptr<TOutputSink> {
    std::unique_ptr<TOutputSink> sink = inner ? inner(path, refusal) : nullptr;
    if (!sink) return sink;
    const std::string name = BaseName(path);
    if (const std::optional<int> source = SourceNumber(path))
      return std::make_unique<TPageSink>(std::move(sink), *this, path, kSource, *source);
    if (const std::optional<int> number = ListingNumber(name))
      return std::make_unique<TPageSink>(std::move(sink), *this, path, kScriptListing, *number);
    if (IsVocabularyListing(name)) return std::make_unique<TPageSink>(std::move(sink), *this, path, kVocabularyListing, 0);
    return sink;
  };
}

void TSiteBuilder::Detach(TRunContext& run) {
  if (inner_) run.OpenOutput = inner_;
  run.OnScriptWalked = nullptr;
}

void TSiteBuilder::Fail(std::string message, bool lost) {
  const std::lock_guard<std::mutex> lock(mutex_);
  failures_.emplace_back(std::move(message), lost);
}

bool TSiteBuilder::PutPage(const std::string& listing, const std::string& name, bool inSources,
                           const std::function<bool(TOutputSink&)>& write) {
  const std::string site = SiteFolder(inSources ? Parent(Parent(listing)) : Parent(listing));
  const std::string folder = inSources ? platform::JoinPath(site, "src") : site;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& f : inSources ? std::vector<std::string>{site, folder} : std::vector<std::string>{site}) {
      if (refusedFolders_.count(f)) return false;
      if (folders_.count(f)) continue;
      if (!platform::MakeFolder(f)) {
        refusedFolders_.insert(f);
        failures_.emplace_back("** Error: Unable to make folder " + f + "!", true);
        return false;
      }
      folders_.insert(f);
    }
  }
  const std::string path = platform::JoinPath(folder, name);
  std::string refusal;
  std::unique_ptr<TOutputSink> sink = inner_ ? inner_(path, &refusal) : nullptr;
  if (!sink) {
    Fail(refusal.empty() ? "** Error: Unable To Open Output File: " + path + "!" : "** Error: " + refusal + "!");
    return false;
  }
  const bool written = write(*sink);
  if (!sink->Close() || !written) {
    Fail("** Error: Unable to write file " + path + "!");
    return false;
  }
  return true;
}

void TSiteBuilder::ListingWritten(const std::string& path, int number, std::string_view text, std::string&& bytes,
                                  std::vector<TTextMark>&& marks) {
  TPendingListing listing{path, number, std::move(bytes), text, std::move(marks), nullptr, std::this_thread::get_id()};
  listing.facts = FactsOf(number, listing.Text(), listing.shown, std::pmr::get_default_resource());
  bool namesRead = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    namesRead = namesRead_;
  }
  if (namesRead && !sourcePages_) {
    MakeListingPage(listing, nullptr);
    return;
  }
  // Its page waits: it keeps the text (which the writer's buffer holds no longer).
  listing.Keep();
  // A listing dropped before its walk is over (a declaration it cannot read) is whole before
  // the first walk has read the names: its page waits for them.
  // Its page waits for the script's source, which this thread writes next: the page leads
  // to the source's routines. One this thread left waiting (its source not written) goes now.
  std::vector<TPendingListing> left;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end() && namesRead_;) {
      if (it->second.thread == listing.thread) {
        left.push_back(std::move(it->second));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    pending_.insert_or_assign(number, std::move(listing));
  }
  for (TPendingListing& l : left) MakeListingPage(l, nullptr);
}

void TSiteBuilder::MakeListingPage(TPendingListing& listing, const TListingFacts* source) {
  const TPageLinks links{names_ ? *names_ : NoNames(), source};
  const std::string_view text = listing.Text();
  const bool made = PutPage(listing.path, PageOf(listing.number), false, [&](TOutputSink& sink) {
    return WriteScriptPage(sink, *listing.facts, text, text.data() + text.size() + TOutputSink::kReadPast, listing.shown,
                           links);
  });
  std::string().swap(listing.bytes);
  listing.text = {};
  std::vector<TTextMark>().swap(listing.shown);
  if (!made) return;
  listing.facts->Slim();
  const std::lock_guard<std::mutex> lock(mutex_);
  scripts_[listing.number] = std::move(listing.facts);
}

void TSiteBuilder::VocabularyWritten(const std::string& path, std::string_view text) {
  // Its page waits for the script pass: a run that ends in its vocabulary chain makes no site.
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!namesRead_) {
    pendingVocabularies_.emplace_back(path, std::string(text));
    return;
  }
  MakeVocabularyPage(path, text);
}

void TSiteBuilder::MakeVocabularyPage(const std::string& path, std::string_view text) {
  // With the builder's lock held.
  const std::string name = BaseName(path);
  const std::string page = VocabularyPageName(name);
  mutex_.unlock();
  const bool made = PutPage(path, page, false, [&](TOutputSink& sink) { return WriteVocabularyPage(sink, name, text); });
  mutex_.lock();
  if (made) vocabularies_[name] = page;
}

void TSiteBuilder::FlushVocabularies() {
  // With the builder's lock held.
  std::vector<std::pair<std::string, std::string>> waiting;
  waiting.swap(pendingVocabularies_);
  for (const auto& [path, text] : waiting) MakeVocabularyPage(path, text);
}

void TSiteBuilder::SourceWritten(const std::string& path, int script, std::string_view text,
                                 std::vector<TTextMark>&& marks) {
  std::optional<TPendingListing> listing;
  bool listed = false;  // its listing's page was made before (it had no source to wait for)
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const auto it = pending_.find(script); it != pending_.end()) {
      listing = std::move(it->second);
      pending_.erase(it);
    }
    listed = scripts_.count(script) != 0;
  }
  std::vector<TTextMark> shown = std::move(marks);
  const std::unique_ptr<TListingFacts> facts = FactsOf(script, text, shown, std::pmr::get_default_resource(), true);
  TSourceLinks links{names_ ? *names_ : NoNames(), listing ? listing->facts.get() : nullptr, script};
  links.listed = listing || listed;
  const bool made = PutPage(path, PageOf(script), true, [&](TOutputSink& sink) {
    return WriteSourcePage(sink, *facts, text, text.data() + text.size() + TOutputSink::kReadPast, shown, links);
  });
  if (listing) MakeListingPage(*listing, made ? facts.get() : nullptr);
  if (!made) return;
  // Its names for the search: the declarations and the procedures.
  std::string entries;
  for (const TTextMark& m : shown) {
    if (m.kind != mkDecl && m.kind != mkProc) continue;
    entries.append(AnchorId(m.kind, m.value)).push_back('\t');
    entries.append(m.kind == mkDecl ? text.substr(m.begin, m.end - m.begin) : AnchorId(mkProc, m.value));
    entries.push_back('\n');
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  sources_[script] = std::move(entries);
}

void TSiteBuilder::FlushPending() {
  std::map<int, TPendingListing> left;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    left.swap(pending_);
  }
  for (auto& [n, listing] : left) MakeListingPage(listing, nullptr);
}

void TSiteBuilder::NotWritten(const std::string& path) {
  // The run has said that the listing was lost.
  Fail("** Error: " + path + " was not written whole; it gets no page!", false);
}

std::string TSiteBuilder::SiteFolder(const std::string& outputDirectory) {
  return platform::JoinPath(outputDirectory, "html");
}
std::string TSiteBuilder::IndexPage(const std::string& outputDirectory) {
  return platform::JoinPath(SiteFolder(outputDirectory), "index.html");
}

bool TSiteBuilder::Write(const TRunContext& run) {
  FlushPending();  // listings whose source was not written
  const std::lock_guard<std::mutex> lock(mutex_);
  FlushVocabularies();  // a run that walked no script
  TSiteFiles files{run, inner_, SiteFolder(run.OutputDirectory)};
  // What the pages made during the run could not be, in the order of the messages' text
  // (the workers' order is not the run's).
  std::sort(failures_.begin(), failures_.end());
  for (const auto& [message, lost] : failures_) {
    if (lost) {
      run.ReportListingFailure(message);
      files.ok = false;
    } else {
      run.AddMessage(message);
    }
  }
  failures_.clear();
  if (refusedFolders_.count(files.folder)) return false;
  if (!platform::MakeFolder(files.folder)) {
    run.ReportListingFailure("** Error: Unable to make folder " + files.folder + "!");
    return false;
  }
  TGameIndex index(scripts_, names_ ? *names_ : NoNames());
  for (const auto& source : sources_) index.sourcePages.insert(source.first);
  index.sourceNames = &sources_;

  files.Put("site.css", kSiteCss);
  files.Put("site.js", kSiteJs);

  TGameCounts counts;
  for (const auto& [n, facts] : scripts_) {
    for (const TDeclFacts& d : facts->decls) ++(d.isClass ? counts.classes : counts.objects);
    counts.procedures += facts->procedures.size();
    counts.strings += facts->strings.size();
  }
  std::string vocabLinks;
  for (const auto& [name, page] : vocabularies_) {
    if (!vocabLinks.empty()) vocabLinks.append(" ");
    Link(vocabLinks, page, name);
  }
  std::string pageText;  // one buffer for every page
  WriteSearchIndex(files, scripts_, index, pageText);
  WriteMapPage(files, rooms_, scripts_, pageText);
  WriteIndexPages(files, scripts_, index, counts, generationLine_, vocabLinks, pageText);
  return files.ok;
}

}  // namespace vl::site
