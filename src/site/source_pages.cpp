// A page per script's source (src/NNN.html, beside the listings' pages in a folder of its
// own): its text is the source file the run wrote (src/NNN.sc) byte for byte, made from the
// bytes as they were written, its names linked from the source printer's marks as a listing's
// page is from the listing writers' (TSourceLinks), and each routine leads to its place in the
// listing's page, which leads back.
#include <string>
#include <string_view>
#include <vector>

#include "site/game_index.hpp"
#include "site/marked_page.hpp"
#include "site/page_parts.hpp"
#include "site/pages.hpp"

namespace vl::site {

bool WriteSourcePage(TOutputSink& sink, const TListingFacts& facts, std::string_view text, const char* readable,
                     const std::vector<TTextMark>& marks, const TSourceLinks& links) {
  thread_local std::string buffer, scratch, head;
  buffer.reserve(kPiece + (kPiece >> 2));
  head.assign("<p class=source>");
  if (links.listed) {
    head.append("<a href=../");
    AppendPage(head, facts.number);
    head.append(">Listing</a>");
  }
  head.append("</p>\n");
  return MarkedPage(buffer, scratch, sink, facts, text, readable, marks, links,
                    "Source of script " + std::to_string(facts.number), "../", head);
}

}  // namespace vl::site
