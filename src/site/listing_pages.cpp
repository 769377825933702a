// A page per listing: its text is the listing's, every place given its id and every reference
// that names something the site shows made a link; a vocabulary listing's page is its text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>
#include <string>
#include <string_view>

#include "site/game_index.hpp"
#include "site/html_text.hpp"
#include "site/listing_facts.hpp"
#include "site/marked_page.hpp"
#include "site/page_parts.hpp"
#include "site/pages.hpp"

namespace vl::site {
namespace {

using sv = std::string_view;

void TextPage(std::string& out, sv title, sv text) {
  out.clear();
  BeginPage(out, title);
  out.append("<pre id=listing>\n");
  AppendHtml(out, text);
  out.append("</pre>\n");
  EndPage(out);
}

std::string VocabPageName(const std::string& fileName) {
  return fileName.substr(0, fileName.find('.')) + ".html";
}

}  // namespace

bool WriteScriptPage(TOutputSink& sink, const TListingFacts& facts, std::string_view text, const char* readable,
                     const std::vector<TTextMark>& marks, const TPageLinks& links) {
  thread_local std::string buffer, scratch, head;  // a worker's pages, one after another
  buffer.reserve(kPiece + (kPiece >> 2));
  head.clear();
  if (links.names.sourcePages) {
    head.append("<p class=source><a href=src/");
    AppendPage(head, facts.number);
    head.append(">Source</a></p>\n");
  }
  return MarkedPage(buffer, scratch, sink, facts, text, readable, marks, links, "Script " + std::to_string(facts.number),
                    {}, head);
}

bool WriteVocabularyPage(TOutputSink& sink, const std::string& fileName, std::string_view text) {
  thread_local std::string buffer;
  TextPage(buffer, fileName, text);
  return sink.Write(buffer);
}

std::string VocabularyPageName(const std::string& fileName) { return VocabPageName(fileName); }

}  // namespace vl::site
