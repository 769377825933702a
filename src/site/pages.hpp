#pragma once
// The kinds of page the site is made of, each written by a file of its own:
// listing_pages.cpp (a page per listing), search_index.cpp (the search box's entries),
// index_pages.cpp (the game, class tree, selector, kernel and global pages), map_page.cpp (the
// rooms and the ways between them). All go through
// TSiteFiles, which opens each file through the run's output factory and reports what fails.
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
#include "platform/paths.hpp"

namespace vl::site {

struct TListingFacts;
struct TGameIndex;
using TScripts = std::map<int, std::unique_ptr<TListingFacts>>;  // by script number

// What was written into a listing: its length and a hash of its bytes. The file is read again
// for its page, which is made only when the file still holds exactly these bytes.
struct TWritten {
  uint64_t size = 0;
  uint64_t hash = 0;
};
uint64_t ContentHash(std::string_view bytes);

// A file the run wrote whole: where, and what.
struct TWrittenFile {
  std::string path;
  TWritten written;
};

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

// Reads `path` into `bytes`: true when it holds what was
// written, else says why it gets no page.
bool ReadWritten(TSiteFiles& files, const std::string& path, const TWritten& written,
                 std::pmr::vector<uint8_t>& bytes);

// A page per script listing (NNN.html), each from the listing's text as it stands; `listing`
// is the buffer each is read into.
TGameCounts WriteScriptPages(TSiteFiles& files, const TScripts& scripts, const TGameIndex& index,
                             std::string& buffer, std::pmr::vector<uint8_t>& listing);
// A page per vocabulary listing (file name -> path); gives the front page's links to them.
std::string WriteVocabularyPages(TSiteFiles& files, const std::map<std::string, TWrittenFile>& vocabularies,
                                 std::string& buffer, std::pmr::vector<uint8_t>& listing);
// search-index.js: scripts, classes, objects, procedures, strings and selectors.
void WriteSearchIndex(TSiteFiles& files, const TScripts& scripts, const TGameIndex& index, std::string& buffer);
// map.html: the rooms and the ways between them (each script's, by its number).
struct TRoomWays;
void WriteMapPage(TSiteFiles& files, const std::map<int, TRoomWays>& rooms, const TScripts& scripts,
                  std::string& buffer);
// src/NNN.html: a page per script's source (src/NNN.sc), its text the file's.
void WriteSourcePages(TSiteFiles& files, const std::map<int, TWrittenFile>& sources, const TGameIndex& index,
                      std::string& buffer, std::pmr::vector<uint8_t>& listing);
// index.html, classes.html, sel.html, kern.html and glob.html.
void WriteIndexPages(TSiteFiles& files, const TScripts& scripts, const TGameIndex& index, const TGameCounts& counts,
                     std::string_view generationLine, std::string_view vocabLinks, std::string& buffer);

}  // namespace vl::site
