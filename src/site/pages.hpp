#pragma once
// The kinds of page the site is made of, each written by a file of its own:
// listing_pages.cpp (a page per listing, made as the listing is whole), source_pages.cpp (a page
// per script's source, the same), search_index.cpp (the search box's entries), index_pages.cpp
// (the game, class tree, selector, kernel and global pages), map_page.cpp (the rooms and the
// ways between them). The index pages go through TSiteFiles, which opens each file through the
// run's output factory and reports what fails.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_context.hpp"
#include "base/text_marks.hpp"
#include "platform/paths.hpp"

namespace vl::site {

struct TListingFacts;
struct TGameIndex;
using TScripts = std::map<int, std::unique_ptr<TListingFacts>>;  // by script number

// The files of the site, made in one folder.
struct TSiteFiles {
  const TRunContext& run;
  const std::function<std::unique_ptr<TOutputSink>(const std::string&, std::string*)>& open;
  std::string folder;
  bool ok = true;
  void Put(const std::string& name, std::string_view bytes) {
    Make(name, [&](TOutputSink& sink) { return sink.Write(bytes); });
  }
  // `write(sink)` writes the file's bytes; false when a write failed.
  template <typename F>
  void Make(const std::string& name, F&& write) {
    const std::string path = platform::JoinPath(folder, name);
    std::string refusal;
    std::unique_ptr<TOutputSink> sink = open ? open(path, &refusal) : nullptr;
    if (!sink) {
      run.ReportListingFailure(refusal.empty() ? "** Error: Unable To Open Output File: " + path + "!"
                                               : "** Error: " + refusal + "!");
      ok = false;
      return;
    }
    const bool written = write(*sink);
    if (!sink->Close() || !written) {
      run.ReportListingFailure("** Error: Unable to write file " + path + "!");
      ok = false;
    }
  }
};

// What the front page counts, gathered while the script pages are written.
struct TGameCounts {
  size_t classes = 0, objects = 0, procedures = 0, strings = 0;
};

// The page of a script listing (NNN.html): its text `text` (followed by 32 bytes that may be
// read in passing, up to `readable`) with the places and references of `marks` (in order, as
// FactsOf gives them) made ids and links. False when a write failed.
struct TPageLinks;
bool WriteScriptPage(TOutputSink& sink, const TListingFacts& facts, std::string_view text, const char* readable,
                     const std::vector<TTextMark>& marks, const TPageLinks& links);
// The page of a vocabulary listing, and its name (vocabNNN.html).
bool WriteVocabularyPage(TOutputSink& sink, const std::string& fileName, std::string_view text);
std::string VocabularyPageName(const std::string& fileName);
// The page of a script's source (src/NNN.html), its text the file's, marked as a listing's
// page is; it leads to the listing's page when the script has one.
struct TSourceLinks;
bool WriteSourcePage(TOutputSink& sink, const TListingFacts& facts, std::string_view text, const char* readable,
                     const std::vector<TTextMark>& marks, const TSourceLinks& links);
// search-index.js: scripts, classes, objects, procedures, strings and selectors.
void WriteSearchIndex(TSiteFiles& files, const TScripts& scripts, const TGameIndex& index, std::string& buffer);
// map.html: the rooms and the ways between them (each script's, by its number).
struct TRoomWays;
void WriteMapPage(TSiteFiles& files, const std::map<int, TRoomWays>& rooms, const TScripts& scripts,
                  std::string& buffer);
// index.html, classes.html, sel.html, kern.html and glob.html.
void WriteIndexPages(TSiteFiles& files, const TScripts& scripts, const TGameIndex& index, const TGameCounts& counts,
                     std::string_view generationLine, std::string_view vocabLinks, std::string& buffer);

}  // namespace vl::site
