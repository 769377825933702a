#pragma once
// The HTML site of a run: one page per listing, whose text is the listing itself with its
// labels, routines, declarations, strings, said specifications and variables marked and
// its references linked, and index pages over the whole game (scripts, class tree,
// selectors, kernel functions, global variables, vocabulary listings) with a search box.
//
// It is built from what the run writes: attached to a run, the builder reads every listing
// as the run's output factory writes it (on the thread that writes it), gathering what the
// pages link to, and keeps only those facts and the file's path. After the run, Write reads
// each listing back and makes its page and the indexes, through the same output factory,
// into OUTPUT_DIR/html/. The map of the rooms is read from each script's code as the walk
// leaves it (OnScriptWalked). A run without a builder attached does nothing of this.
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <string>

#include "base/run_context.hpp"
#include "site/pages.hpp"
#include "site/room_ways.hpp"

namespace vl::site {

struct TListingFacts;
class TArena;

class TSiteBuilder {
 public:
  TSiteBuilder();
  ~TSiteBuilder();
  TSiteBuilder(const TSiteBuilder&) = delete;
  TSiteBuilder& operator=(const TSiteBuilder&) = delete;

  // Forgets what an earlier run left and wraps the run's output factory; Detach puts the
  // factory back. Copies of the context made after Attach (a run's workers) keep too.
  void Attach(TRunContext& run);
  void Detach(TRunContext& run);

  // What the game index says about the generation (the run's detection line, or the
  // generation chosen).
  void SetGenerationLine(std::string line) { generationLine_ = std::move(line); }

  // Writes OUTPUT_DIR/html/ through the factory the run had before Attach. Failures are
  // reported through the run and counted as lost listings; false when any file was lost.
  bool Write(const TRunContext& run);

  // The folder and front page a finished Write made, for the window's "open" action.
  static std::string SiteFolder(const std::string& outputDirectory);
  static std::string IndexPage(const std::string& outputDirectory);

  // A listing the run has written whole: its facts (none for a vocabulary listing), and the
  // length and hash of the bytes written, which its page must be made of.
  void Keep(const std::string& path, std::unique_ptr<TListingFacts> facts, TWritten written);
  // A script's source (src/NNN.sc) the run has written whole.
  void KeepSource(int script, const std::string& path, TWritten written);
  // What the facts of listings are made in.
  std::pmr::memory_resource* Memory();

 private:
  std::function<std::unique_ptr<TOutputSink>(const std::string&, std::string*)> inner_;
  std::string generationLine_;
  // Where the facts live; declared before them so that it outlives them.
  std::unique_ptr<TArena> arena_;
  std::mutex mutex_;
  std::map<int, std::unique_ptr<TListingFacts>> scripts_;  // by script number
  std::map<std::string, TWrittenFile> vocabularies_;   // by file name
  std::map<int, TRoomWays> rooms_;                            // by script number
  std::map<int, TWrittenFile> sources_;                 // by script number
  std::optional<uint16_t> newRoom_;  // the selector, once read from the run's vocabularies
  bool newRoomRead_ = false;
};

}  // namespace vl::site
