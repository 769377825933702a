#pragma once
// Gathers a listing's facts line by line from the text the run wrote (ScanLine reads each
// line's marks), so that its page can be made without reading the lines again. A line that
// game text began (TGameTextLines) is read as part of the line before it.
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "site/listing_facts.hpp"
#include "site/listing_scan.hpp"
#include "site/game_text_lines.hpp"
#include "site/name_table.hpp"

namespace vl::site {

class TListingReader {
 public:
  TListingReader(int number, std::pmr::memory_resource* memory) : facts_(std::make_unique<TListingFacts>(memory)) {
    facts_->number = number;
    // Room for the marks of most listings at once: growing by copies would touch twice the
    // memory, and only what is written is ever touched.
    facts_->marks.reserve(1 << 15);
  }

  // The whole listing; `gameText` says where game text may have begun a line (none: nowhere).
  // With too many places to look, nothing of the listing is marked.
  void Read(std::string_view text, const TGameTextLines* gameText);
  // The facts, once the listing is read.
  std::unique_ptr<TListingFacts> Finish();

 private:
  void Line(std::string_view text);
  // `name` and a line end onto `list` unless `seen` has it.
  static void KeepOnce(TText& list, TNameTable& seen, std::string_view name);

  std::unique_ptr<TListingFacts> facts_;
  TScanState state_;
  std::vector<TMark> line_;
  std::vector<uint32_t> pendingExports_;
  std::string routine_;
  TNameTable seenSends_;
  bool decl_ = false;
  std::string joined_;      // lines read as one, their line breaks made spaces
  uint64_t lineStart_ = 0;  // where the line being read starts in the file
  uint64_t lastEnd_ = 0;    // of the last mark kept
};

}  // namespace vl::site
