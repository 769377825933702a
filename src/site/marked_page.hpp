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
// goes before the text. `marks` are as FactsOf leaves them.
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
  const char* const textEnd = base + text.size();
  // The bytes of tags allowed, and written; a tag is begun only with room for the longest.
  const uint64_t markup = kMarkupPerByte * text.size() + kMarkupAllowance;
  const uint64_t lastTag = markup - (kTagRoom + 4);  // the most spent that leaves room for one more
  uint64_t spent = 0;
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
  // left. Returns what is spent then.
  const auto extraId = [&](uint64_t used, auto&& appendId) {
    if (used > lastTag) return used;
    TCharOut slot{out.Room(kTagRoom + 4)};
    const char* const begun = slot.at;
    slot.append("<i id=");
    appendId(slot);
    slot.append("></i>");
    out.Commit(slot.at);
    return used + static_cast<uint64_t>(slot.at - begun);
  };
  for (const auto& entry : exportsAt) {
    // Named apart: a lambda takes it, which a structured binding cannot be for every compiler.
    const uint32_t offset = entry.first, n = entry.second;
    if (!f.Has(mkProc, offset) && !f.Has(mkMethod, offset) && !f.Has(mkLabel, offset) && exportIds.insert(n).second)
      spent = extraId(spent, [&](TCharOut& id) { AppendExportId(id, n); });
  }
  if (const auto mine = links.names.classesOf.find(f.number); mine != links.names.classesOf.end()) {
    std::set<uint32_t> declared;  // the classes a declaration here will give
    for (const TDeclFacts& d : f.decls)
      if (d.isClass)
        if (const std::optional<uint32_t> c = links.names.classes.Find(d.name)) declared.insert(*c);
    for (const uint32_t c : mine->second)
      if (!declared.count(c) && classIds.insert(c).second)
        spent = extraId(spent, [&](TCharOut& id) { AppendClassId(id, c); });
  }
  // A place's tag, at out.At(), when it is given one; what is spent then.
  const auto openPlace = [&](const TTextMark& p, uint64_t used) -> std::pair<bool, uint64_t> {
    if (f.repeatedAnchors && !given.insert(TListingFacts::Key(p.kind, p.value)).second) return {false, used};
    TCharOut tag{out.At()};
    const char* const begun = tag.at;
    tag.append("<a id=");
    AppendAnchorId(tag, p.kind, p.value);
    // A routine also leads to its place on the other page of the script, when it is there.
    char* const beforeHref = tag.at;
    tag.append(" href=");
    if (!links.AppendPlaceHref(tag, p.kind, p.value)) tag.at = beforeHref;
    tag.push_back('>');
    out.Commit(tag.at);
    return {true, used + static_cast<uint64_t>(tag.at - begun) + 4};
  };
  // After its text: the ids more it is given, and the tag's end.
  const auto closePlace = [&](const TTextMark& p, size_t begin, size_t end, uint64_t used) {
    for (uint32_t s = 1; p.kind == mkLocal && s < p.extra && p.value + s <= 0xFFFF && used <= lastTag; ++s)
      used = extraId(used, [&](TCharOut& id) { AppendAnchorId(id, mkLocal, p.value + s); });
    if (!exportsAt.empty() && (p.kind == mkProc || p.kind == mkMethod || p.kind == mkLabel))
      for (auto range = exportsAt.equal_range(p.value); range.first != range.second; ++range.first) {
        const uint32_t n = range.first->second;
        if (exportIds.insert(n).second) used = extraId(used, [&](TCharOut& id) { AppendExportId(id, n); });
      }
    if (p.kind == mkDecl)
      if (const std::optional<uint32_t> c = links.ClassId(f, p, text.substr(begin, end - begin));
          c && classIds.insert(*c).second)
        used = extraId(used, [&](TCharOut& id) { AppendClassId(id, *c); });
    out.PutReserved("</a>");
    return used;
  };
  // The loop keeps where it writes, the last place with room for a mark, where the next byte to
  // escape lies and the bytes of tags it may still begin in locals of its own, handed to `out`
  // only around what is done out of line.
  // Room for all a mark writes but for a long or escaped text and its extra ids (which make
  // their own): the text before it, the tag, its text and "</a>".
  constexpr size_t kMarkRoom = 32 + kTagRoom + 32 + 4;
  char* o = out.At();
  const char* roomLast = out.End() - kMarkRoom;
  const char* escaped = FindEscaped(base, textEnd);
  // Text [from, to) at `o`, with 32 bytes of room; room for `after` bytes afterwards.
  const auto piece = [&](const char* from, const char* to, size_t after) VL_ALWAYS_INLINE_LAMBDA {
    const auto n = static_cast<size_t>(to - from);
    if (to <= escaped && n <= 32) [[likely]] {
      Copy32(o, from);
      o += n;
      return;
    }
    out.Commit(o);
    escaped = PutPiece(out, from, to, escaped, textEnd, readable, after);
    o = out.At();
    roomLast = out.End() - kMarkRoom;
  };
  // What may still be spent on tags, less the room for one (below 0: no more tags).
  auto budget = static_cast<int64_t>(lastTag - spent);
  // The marks are as FactsOf leaves them: in order, each within the text, none over another.
  const char* at = base;
  for (const TTextMark& p : marks) {
    const char* const begin = base + p.begin;
    const char* const end = base + p.end;
    if (o > roomLast) [[unlikely]] {
      out.Commit(o);
      o = out.Room(kMarkRoom);
      roomLast = out.End() - kMarkRoom;
    }
    piece(at, begin, kMarkRoom - 32);
    at = end;
    if (budget < 0) [[unlikely]] {
      piece(begin, end, 0);
      continue;
    }
    if (IsPlace(p.kind)) [[unlikely]] {
      out.Commit(o);
      const auto [shown, used] = openPlace(p, lastTag - static_cast<uint64_t>(budget));
      o = out.At();
      piece(begin, end, shown ? 4 : 0);
      uint64_t now = used;
      if (shown) {
        out.Commit(o);
        now = closePlace(p, static_cast<size_t>(p.begin), static_cast<size_t>(p.end), now);
        o = out.At();
        roomLast = out.End() - kMarkRoom;
      }
      budget = static_cast<int64_t>(lastTag) - static_cast<int64_t>(now);
      continue;
    }
    TCharOut tag{o};
    tag.append("<a href=");
    if (links.AppendHref(tag, f, p, std::string_view(begin, static_cast<size_t>(end - begin)))) [[likely]] {
      tag.push_back('>');
      budget -= (tag.at - o) + 4;
      o = tag.at;
      piece(begin, end, 4);
      std::memcpy(o, "</a>", 4);
      o += 4;
    } else {
      piece(begin, end, 0);
    }
  }
  out.Commit(o);
  out.Room(32);
  o = out.At();
  roomLast = out.End() - kMarkRoom;
  piece(std::min(at, textEnd), textEnd, 0);
  out.Commit(o);
  scratch.assign("</pre>\n");
  EndPage(scratch);
  out.Put(scratch);
  return out.Finish();
}

}  // namespace vl::site
