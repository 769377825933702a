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
#include "site/page_parts.hpp"
#include "site/pages.hpp"

namespace vl::site {
namespace {

using sv = std::string_view;

// The page of a script: its listing's text, every place given its id and every reference
// that names something the site shows made a link. `readable` ends the bytes after the text
// that may be read in passing. The page is held to a bound like the listing: its tags take
// at most kMarkupPerByte bytes for each byte of the listing (and kMarkupAllowance besides);
// past it, the rest of the text goes out unmarked. Its text takes at most 8 bytes for each
// of the listing's (a NUL's reference), so a page is at most 10 times its listing, plus the
// page's frame.
constexpr uint64_t kMarkupPerByte = 2;
constexpr uint64_t kMarkupAllowance = 4096;
bool ScriptPage(std::string& buffer, std::string& scratch, TOutputSink& sink, const TListingFacts& f, sv text,
                const char* readable, const std::vector<TTextMark>& marks, const TPageLinks& links) {
  TPageOut out(buffer, sink);
  scratch.clear();
  BeginPage(scratch, "Script " + std::to_string(f.number));
  if (links.names.sourcePages) {
    scratch.append("<p class=source><a href=src/");
    AppendPage(scratch, f.number);
    scratch.append(">Source</a></p>\n");
  }
  scratch.append("<pre id=listing>\n");
  out.Put(scratch);
  std::set<uint32_t> given;  // only when some place is named twice
  const char* const base = text.data();
  size_t at = 0;
  // The bytes of tags allowed, and written; a tag is begun only with room for the longest.
  const uint64_t markup = kMarkupPerByte * text.size() + kMarkupAllowance;
  uint64_t spent = 0;
  const auto roomForTag = [&] { return spent + kTagRoom + 4 <= markup; };
  const auto commit = [&](const TCharOut& tag, const char* begun, size_t end) {
    spent += static_cast<uint64_t>(tag.at - begun) + end;
    out.Commit(tag.at);
  };
  // The exports of each procedure, for their ids.
  std::multimap<uint32_t, uint32_t> exportsAt;  // procedure offset -> export number
  for (const auto& [n, offset] : f.exports) exportsAt.emplace(offset, n);
  std::set<uint32_t> classIds;  // given once each
  // An id more at a place, if there is room: "<i id=...></i>".
  const auto extraId = [&](auto&& appendId) {
    if (!roomForTag()) return;
    TCharOut slot{out.Room(kTagRoom)};
    const char* const begun = slot.at;
    slot.append("<i id=");
    appendId(slot);
    slot.append("></i>");
    commit(slot, begun, 0);
  };
  for (const TTextMark& p : marks) {
    if (p.begin < at || p.end > text.size() || p.begin > p.end) continue;
    const size_t begin = static_cast<size_t>(p.begin);
    const size_t end = static_cast<size_t>(p.end);
    out.Text(base + at, base + begin, readable);
    at = end;
    scratch.clear();
    if (!roomForTag()) {
      out.Text(base + begin, base + end, readable);
      continue;
    }
    if (IsPlace(p.kind)) {
      if (f.repeatedAnchors && !given.insert(TListingFacts::Key(p.kind, p.value)).second) {
        out.Text(base + begin, base + end, readable);
        continue;
      }
      TCharOut tag{out.Room(kTagRoom)};
      const char* const begun = tag.at;
      tag.append("<a id=");
      AppendAnchorId(tag, p.kind, p.value);
      tag.push_back('>');
      commit(tag, begun, 4);
      out.Text(base + begin, base + end, readable);
      for (uint32_t s = 1; p.kind == mkLocal && s < p.extra && p.value + s <= 0xFFFF && roomForTag(); ++s)
        extraId([&](TCharOut& id) { AppendAnchorId(id, mkLocal, p.value + s); });
      if (p.kind == mkProc)
        for (auto [it, last] = exportsAt.equal_range(p.value); it != last; ++it)
          extraId([&](TCharOut& id) { AppendExportId(id, it->second); });
      if (p.kind == mkDecl && p.value < f.decls.size() && f.decls[p.value].isClass &&
          classIds.insert(f.decls[p.value].species).second)
        extraId([&](TCharOut& id) { AppendClassId(id, f.decls[p.value].species); });
      out.Put("</a>");
      continue;
    }
    TCharOut tag{out.Room(kTagRoom)};
    const char* const begun = tag.at;
    tag.append("<a href=");
    const TMark m{0, 0, static_cast<uint16_t>(p.value), static_cast<uint16_t>(p.extra), p.kind};
    if (links.AppendHref(tag, f, m, text.substr(begin, end - begin))) {
      tag.push_back('>');
      commit(tag, begun, 4);
      out.Text(base + begin, base + end, readable);
      out.Put("</a>");
    } else {
      out.Text(base + begin, base + end, readable);
    }
  }
  out.Text(base + std::min(at, text.size()), base + text.size(), readable);
  scratch.assign("</pre>\n");
  EndPage(scratch);
  out.Put(scratch);
  return out.Finish();
}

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
  thread_local std::string buffer, scratch;  // a worker's pages, one after another
  buffer.reserve(kPiece + (kPiece >> 2));
  return ScriptPage(buffer, scratch, sink, facts, text, readable, marks, links);
}

bool WriteVocabularyPage(TOutputSink& sink, const std::string& fileName, std::string_view text) {
  thread_local std::string buffer;
  TextPage(buffer, fileName, text);
  return sink.Write(buffer);
}

std::string VocabularyPageName(const std::string& fileName) { return VocabPageName(fileName); }

}  // namespace vl::site
