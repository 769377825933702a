#pragma once
// A page whose text is a file the run wrote (a listing, a script's source) with the marks its
// writer reported made ids and links; shared by the listing and source pages.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_marks.hpp"
#include "site/game_index.hpp"
#include "site/listing_facts.hpp"
#include "site/page_parts.hpp"

namespace vl::site {

// The page of a script: its listing's text, every place given its id and every reference
// that names something the site shows made a link. `readable` ends the bytes after the text
// that may be read in passing. The page is held to a bound like the listing: its tags take
// at most kMarkupPerByte bytes for each byte of the listing (and kMarkupAllowance besides);
// past it, the rest of the text goes out unmarked. Its text takes at most 8 bytes for each
// of the listing's (a NUL's reference), so a page is at most 10 times its listing, plus the
// page's frame.
inline constexpr uint64_t kMarkupPerByte = 2;
inline constexpr uint64_t kMarkupAllowance = 4096;
// A listing's or a source's page, its links made by `links` (TPageLinks, TSourceLinks); `head`
// goes before the text.
template <typename TLinks>
bool MarkedPage(std::string& buffer, std::string& scratch, TOutputSink& sink, const TListingFacts& f, std::string_view text,
                const char* readable, const std::vector<TTextMark>& marks, const TLinks& links, std::string_view title,
                std::string_view root, std::string_view head) {
  TPageOut out(buffer, sink);
  scratch.clear();
  BeginPage(scratch, title, root);
  scratch.append(head);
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
  // The ids other pages link to knowing only numbers: each export in the code at the routine
  // or label where it starts, each class of the script at its declaration; those that have no
  // such place here, before the text.
  std::multimap<uint32_t, uint32_t> exportsAt;  // offset -> export number
  {
    const std::vector<uint32_t> offsets = links.ExportOffsets(f);
    for (uint32_t n = 0; n < offsets.size() && n <= 0xFFFF; ++n)
      if (offsets[n] != kNotCode) exportsAt.emplace(offsets[n], n);
  }
  std::set<uint32_t> classIds;  // given once each
  std::set<uint32_t> exportIds;
  // An id more at a place, if there is room: "<i id=...></i>"; room for the "</a>" after it is
  // left.
  const auto extraId = [&](auto&& appendId) {
    if (!roomForTag()) return;
    TCharOut slot{out.Room(kTagRoom + 4)};
    const char* const begun = slot.at;
    slot.append("<i id=");
    appendId(slot);
    slot.append("></i>");
    commit(slot, begun, 0);
  };
  for (const auto& entry : exportsAt) {
    // Named apart: a lambda takes it, which a structured binding cannot be for every compiler.
    const uint32_t offset = entry.first, n = entry.second;
    if (!f.Has(mkProc, offset) && !f.Has(mkMethod, offset) && !f.Has(mkLabel, offset) && exportIds.insert(n).second)
      extraId([&](TCharOut& id) { AppendExportId(id, n); });
  }
  if (const auto mine = links.names.classesOf.find(f.number); mine != links.names.classesOf.end()) {
    std::set<uint32_t> declared;  // the classes a declaration here will give
    for (const TDeclFacts& d : f.decls)
      if (d.isClass)
        if (const std::optional<uint32_t> c = links.names.classes.Find(d.name)) declared.insert(*c);
    for (const uint32_t c : mine->second)
      if (!declared.count(c) && classIds.insert(c).second) extraId([&](TCharOut& id) { AppendClassId(id, c); });
  }
  // Room for all a mark writes but for a long or escaped text and its extra ids (which make
  // their own): the text before it, the tag, its text and "</a>".
  constexpr size_t kMarkRoom = 32 + kTagRoom + 32 + 4;
  for (const TTextMark& p : marks) {
    if (p.begin < at || p.end > text.size() || p.begin > p.end) continue;
    const size_t begin = static_cast<size_t>(p.begin);
    const size_t end = static_cast<size_t>(p.end);
    out.Reserve(kMarkRoom);
    out.TextReserved(base + at, base + begin, readable, kMarkRoom - 32);
    at = end;
    if (!roomForTag()) {
      out.TextReserved(base + begin, base + end, readable, 0);
      continue;
    }
    if (IsPlace(p.kind)) {
      if (f.repeatedAnchors && !given.insert(TListingFacts::Key(p.kind, p.value)).second) {
        out.TextReserved(base + begin, base + end, readable, 0);
        continue;
      }
      TCharOut tag{out.At()};
      const char* const begun = tag.at;
      tag.append("<a id=");
      AppendAnchorId(tag, p.kind, p.value);
      // A routine also leads to its place on the other page of the script, when it is there.
      char* const beforeHref = tag.at;
      tag.append(" href=");
      if (!links.AppendPlaceHref(tag, p.kind, p.value)) tag.at = beforeHref;
      tag.push_back('>');
      commit(tag, begun, 4);
      out.TextReserved(base + begin, base + end, readable, 4);
      for (uint32_t s = 1; p.kind == mkLocal && s < p.extra && p.value + s <= 0xFFFF && roomForTag(); ++s)
        extraId([&](TCharOut& id) { AppendAnchorId(id, mkLocal, p.value + s); });
      if (!exportsAt.empty() && (p.kind == mkProc || p.kind == mkMethod || p.kind == mkLabel))
        for (auto range = exportsAt.equal_range(p.value); range.first != range.second; ++range.first) {
          const uint32_t n = range.first->second;
          if (exportIds.insert(n).second) extraId([&](TCharOut& id) { AppendExportId(id, n); });
        }
      if (p.kind == mkDecl)
        if (const std::optional<uint32_t> c = links.ClassId(f, p, text.substr(begin, end - begin));
            c && classIds.insert(*c).second)
          extraId([&](TCharOut& id) { AppendClassId(id, *c); });
      out.PutReserved("</a>");
      continue;
    }
    TCharOut tag{out.At()};
    const char* const begun = tag.at;
    tag.append("<a href=");
    const TMark m{0, 0, static_cast<uint16_t>(p.value), static_cast<uint16_t>(p.extra), p.kind};
    if (links.AppendHref(tag, f, m, text.substr(begin, end - begin))) {
      tag.push_back('>');
      commit(tag, begun, 4);
      out.TextReserved(base + begin, base + end, readable, 4);
      out.PutReserved("</a>");
    } else {
      out.TextReserved(base + begin, base + end, readable, 0);
    }
  }
  out.Text(base + std::min(at, text.size()), base + text.size(), readable);
  scratch.assign("</pre>\n");
  EndPage(scratch);
  out.Put(scratch);
  return out.Finish();
}

}  // namespace vl::site
