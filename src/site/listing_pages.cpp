// A page per listing: its text is the listing's, every place given its id and every reference
// that names something the site shows made a link; a vocabulary listing's page is its text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "platform/files.hpp"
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
                const char* readable, const TGameIndex& index) {
  TPageOut out(buffer, sink);
  scratch.clear();
  BeginPage(scratch, "Script " + std::to_string(f.number));
  if (index.sourcePages.count(f.number)) {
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
  ForEachMark(f.marks, [&](const TPlacedMark& p) {
    if (p.begin < at || p.end > text.size() || p.begin > p.end) return;
    const size_t begin = static_cast<size_t>(p.begin);
    const size_t end = static_cast<size_t>(p.end);
    out.Text(base + at, base + begin, readable);
    at = end;
    scratch.clear();
    if (!roomForTag()) {
      out.Text(base + begin, base + end, readable);
      return;
    }
    if (IsPlace(p.kind)) {
      if (f.repeatedAnchors && !given.insert(TListingFacts::Key(p.kind, p.value)).second) {
        out.Text(base + begin, base + end, readable);
        return;
      }
      TCharOut tag{out.Room(kTagRoom)};
      const char* const begun = tag.at;
      tag.append("<a id=");
      AppendAnchorId(tag, p.kind, p.value);
      tag.push_back('>');
      commit(tag, begun, 4);
      out.Text(base + begin, base + end, readable);
      for (uint32_t s = 1; p.kind == mkLocal && s < p.extra && p.value + s <= 0xFFFF && roomForTag(); ++s) {
        TCharOut slot{out.Room(kTagRoom)};
        const char* const slotBegun = slot.at;
        slot.append("<i id=");
        AppendAnchorId(slot, mkLocal, p.value + s);
        slot.append("></i>");
        commit(slot, slotBegun, 0);
      }
      out.Put("</a>");
      return;
    }
    TCharOut tag{out.Room(kTagRoom)};
    const char* const begun = tag.at;
    tag.append("<a href=");
    const TMark m{0, 0, p.value, p.extra, p.kind};
    if (index.AppendHref(tag, f, m, text.substr(begin, end - begin))) {
      tag.push_back('>');
      commit(tag, begun, 4);
      out.Text(base + begin, base + end, readable);
      out.Put("</a>");
    } else {
      out.Text(base + begin, base + end, readable);
    }
  });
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

bool ReadWritten(TSiteFiles& files, const std::string& path, const TWritten& written,
                 std::pmr::vector<uint8_t>& bytes) {
  if (!platform::ReadRegularFileInto(path, bytes)) {
    files.run.ReportListingFailure("** Error: Unable to read " + path + " for its page!");
    files.ok = false;
    return false;
  }
  const sv text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.size() != written.size || ContentHash(text) != written.hash) {
    files.run.ReportListingFailure("** Error: " + path + " no longer holds what was written there; it gets no page!");
    files.ok = false;
    return false;
  }
  return true;
}

uint64_t ContentHash(std::string_view bytes) {
  // Eight bytes at a time, each word mixed in by a multiply and its high half folded down;
  // the length goes in last.
  uint64_t h = 0x243F6A8885A308D3u;
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + at, 8);
    h = (h ^ w) * 0x9E3779B97F4A7C15u;
    h ^= h >> 32;
  }
  uint64_t w = 0;
  if (at < bytes.size()) std::memcpy(&w, bytes.data() + at, bytes.size() - at);
  h = (h ^ w ^ (uint64_t{bytes.size()} << 56)) * 0x9E3779B97F4A7C15u;
  h ^= h >> 29;
  return (h ^ bytes.size()) * 0xBF58476D1CE4E5B9u ^ (h >> 31);
}

TGameCounts WriteScriptPages(TSiteFiles& files, const TScripts& scripts, const TGameIndex& index,
                             std::string& pageText, std::pmr::vector<uint8_t>& listing) {
  TGameCounts counts;
  std::string scratch;  // a tag at a time
  pageText.reserve(kPiece + (kPiece >> 2));
  uint64_t longest = 0;
  for (const auto& script : scripts) longest = std::max(longest, script.second->size);
  listing.reserve(static_cast<size_t>(std::min<uint64_t>(longest, 1u << 24)) + 16);
  for (const auto& script : scripts) {
    // Named apart: lambdas below take them, which structured bindings cannot be for every compiler.
    const int n = script.first;
    const auto& facts = script.second;
    // The page shows the bytes the run wrote, read again from the file only when it still
    // holds exactly those.
    if (!ReadWritten(files, facts->path, {facts->size, facts->hash}, listing)) continue;
    // Sixteen bytes past the end that the escaping may read in passing.
    const size_t size = listing.size();
    listing.resize(size + 16);
    const sv text(reinterpret_cast<const char*>(listing.data()), size);
    const char* readable = text.data() + size + 16;
    files.Make(PageOf(n), [&](TOutputSink& sink) {
      return ScriptPage(pageText, scratch, sink, *facts, text, readable, index);
    });
    for (const TDeclFacts& d : facts->decls) ++(d.isClass ? counts.classes : counts.objects);
    counts.procedures += facts->procedures.size();
    counts.strings += facts->strings.size();
  }
  return counts;
}

std::string WriteVocabularyPages(TSiteFiles& files, const std::map<std::string, TWrittenFile>& vocabularies,
                                 std::string& pageText, std::pmr::vector<uint8_t>& listing) {
  std::string vocabLinks;
  for (const auto& [name, vocab] : vocabularies) {
    if (!ReadWritten(files, vocab.path, vocab.written, listing)) continue;
    const sv text(reinterpret_cast<const char*>(listing.data()), listing.size());
    TextPage(pageText, name, text);
    files.Put(VocabPageName(name), pageText);
    if (!vocabLinks.empty()) vocabLinks.append(" ");
    Link(vocabLinks, VocabPageName(name), name);
  }
  return vocabLinks;
}

}  // namespace vl::site
