#pragma once
// The HTML site of a run: one page per listing, whose text is the listing itself with its
// labels, routines, declarations, strings, said specifications and variables marked and
// its references linked, and index pages over the whole game (scripts, class tree,
// selectors, kernel functions, global variables, vocabulary listings) with a search box.
//
// It is made from what the run writes, as it writes it: attached to a run, the builder wraps
// the output factory, so that each listing's writer reports its marks (TOutputSink::Marks) to
// the sink that also holds the listing's bytes while it is written; once the listing is whole,
// the thread that wrote it makes its page from those bytes and marks at once, and keeps only
// the little the index pages need. Nothing is read back from disk. After the run, Write makes
// the index pages, the search index and the map into OUTPUT_DIR/html/. The map of the rooms
// is read from each script's code as the walk leaves it (OnScriptWalked). A run without a
// builder attached does nothing of this.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/run_context.hpp"
#include "base/text_marks.hpp"
#include "site/pages.hpp"
#include "site/room_ways.hpp"

namespace vl::site {

struct TListingFacts;
struct TSiteNames;
class TSiteExports;

class TSiteBuilder {
 public:
  TSiteBuilder();
  ~TSiteBuilder();
  TSiteBuilder(const TSiteBuilder&) = delete;
  TSiteBuilder& operator=(const TSiteBuilder&) = delete;

  // Forgets what an earlier run left and wraps the run's output factory; Detach puts the
  // factory back. Copies of the context made after Attach (a run's workers) make pages too.
  void Attach(TRunContext& run);
  void Detach(TRunContext& run);

  // What the game index says about the generation (the run's detection line, or the
  // generation chosen).
  void SetGenerationLine(std::string line) { generationLine_ = std::move(line); }
  // Whether the run writes its scripts' source (--source): each listing's page then leads to
  // its source's page. Before the run.
  void SetSourcePages(bool on) { sourcePages_ = on; }

  // Writes the index pages, the search index and the map into OUTPUT_DIR/html/ through the
  // factory the run had before Attach, and reports what the run's pages could not be (a listing
  // not written whole, a page that failed). Failures are counted as lost listings; false when
  // any file was lost.
  bool Write(const TRunContext& run);

  // The folder and front page a finished Write made, for the window's "open" action.
  static std::string SiteFolder(const std::string& outputDirectory);
  static std::string IndexPage(const std::string& outputDirectory);

  // Told by the sinks it wraps, on the thread that wrote the file, once it is whole: a script
  // listing (its text, followed by TOutputSink::kReadPast bytes that may be read in passing, in
  // `bytes` or where its writer holds it until the call returns; and its writer's marks), a
  // vocabulary listing, a script's source (the same, the printer's marks); or a file that was
  // not written whole.
  void ListingWritten(const std::string& path, int number, std::string_view text, std::string&& bytes,
                      std::vector<TTextMark>&& marks);
  void VocabularyWritten(const std::string& path, std::string_view text);
  void SourceWritten(const std::string& path, int script, std::string_view text, std::vector<TTextMark>&& marks);
  void NotWritten(const std::string& path);

 private:
  // Opens `name` in the site's folder (or its src/ folder) beside `listing`, writes it with
  // `write(sink)` and closes it; what fails is kept to be reported. The folders are made once.
  bool PutPage(const std::string& listing, const std::string& name, bool inSources,
               const std::function<bool(TOutputSink&)>& write);
  // `lost`: a file of the site that was not made (a lost listing of the run's count); else
  // only why a listing has no page.
  void Fail(std::string message, bool lost = true);
  // A listing whose page is not made yet; with --source it waits for its script's source.
  struct TPendingListing {
    std::string path;
    int number = 0;
    std::string bytes;      // the text, when it is kept here, then kReadPast bytes that may be read
    std::string_view text;  // in `bytes`, or where its writer holds it until the listing is told
    std::vector<TTextMark> shown;          // the marks its page shows
    std::unique_ptr<TListingFacts> facts;  // made of them
    std::thread::id thread;                // that wrote it
    std::string_view Text() const { return text; }
    // Copies the text into `bytes` unless it is there already (a listing whose page waits).
    void Keep() {
      if (!bytes.empty() && text.data() == bytes.data()) return;
      std::string copy;
      copy.reserve(text.size() + TOutputSink::kReadPast);
      copy.append(text).append(TOutputSink::kReadPast, '\0');
      bytes.swap(copy);
      text = std::string_view(bytes).substr(0, text.size());
    }
  };
  // Its page, leading to the routines of `source` (the script's source page's places) when given.
  void MakeListingPage(TPendingListing& listing, const TListingFacts* source);
  void FlushPending();
  void MakeVocabularyPage(const std::string& path, std::string_view text);
  void FlushVocabularies();

  std::function<std::unique_ptr<TOutputSink>(const std::string&, std::string*)> inner_;
  std::string generationLine_;
  bool sourcePages_ = false;
  std::mutex mutex_;
  std::unique_ptr<TSiteExports> exports_;  // made with the names
  std::unique_ptr<TSiteNames> names_;  // read from the vocabularies when the first script is walked
  std::map<int, std::unique_ptr<TListingFacts>> scripts_;  // what the index pages need, by script number
  std::map<std::string, std::string> vocabularies_;         // file name -> page name
  std::map<int, TRoomWays> rooms_;                          // by script number
  std::map<int, std::string> sources_;  // the scripts whose source has a page: its names, "id\tname\n"
  std::map<int, TPendingListing> pending_;                  // by script number
  std::vector<std::pair<std::string, std::string>> pendingVocabularies_;  // path, bytes: until the script pass
  std::set<std::string> folders_;                           // made, or refused (with its message)
  std::set<std::string> refusedFolders_;
  std::vector<std::pair<std::string, bool>> failures_;      // reported by Write, in order of their text
  std::optional<uint16_t> newRoom_;  // the selector, once read from the run's vocabularies
  bool namesRead_ = false;
};

}  // namespace vl::site
