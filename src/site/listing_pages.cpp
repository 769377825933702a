// A page per listing: its text is the listing's, every place given its id and every reference
// that names something the site shows made a link; a vocabulary listing's page is its text.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "site/game_index.hpp"
#include "site/html_text.hpp"
#include "site/listing_facts.hpp"
#include "site/listing_reader.hpp"
#include "site/page_parts.hpp"
#include "site/pages.hpp"

namespace vl::site {
namespace {

using sv = std::string_view;

// The page of a script: its listing's text, every place given its id and every reference
// that names something the site shows made a link. `readable` ends the bytes after the text
// that may be read in passing.
bool ScriptPage(std::string& buffer, std::string& scratch, TOutputSink& sink, const TListingFacts& f, sv text,
                const char* readable, const TGameIndex& index) {
  TPageOut out(buffer, sink);
  scratch.clear();
  BeginPage(scratch, "Script " + std::to_string(f.number));
  scratch.append("<pre id=listing>\n");
  out.Put(scratch);
  std::set<uint32_t> given;  // only when some place is named twice
  const char* const base = text.data();
  size_t at = 0;
  ForEachMark(f.marks, [&](const TPlacedMark& p) {
    if (p.begin < at || p.end > text.size() || p.begin > p.end) return;
    const size_t begin = static_cast<size_t>(p.begin);
    const size_t end = static_cast<size_t>(p.end);
    out.Text(base + at, base + begin, readable);
    at = end;
    scratch.clear();
    if (IsPlace(p.kind)) {
      if (f.repeatedAnchors && !given.insert(TListingFacts::Key(p.kind, p.value)).second) {
        out.Text(base + begin, base + end, readable);
        return;
      }
      TCharOut tag{out.Room(kTagRoom)};
      tag.append("<a id=");
      AppendAnchorId(tag, p.kind, p.value);
      tag.push_back('>');
      out.Commit(tag.at);
      out.Text(base + begin, base + end, readable);
      for (uint32_t s = 1; p.kind == mkLocal && s < p.extra && p.value + s <= 0xFFFF; ++s) {
        TCharOut slot{out.Room(kTagRoom)};
        slot.append("<i id=");
        AppendAnchorId(slot, mkLocal, p.value + s);
        slot.append("></i>");
        out.Commit(slot.at);
      }
      out.Put("</a>");
      return;
    }
    TCharOut tag{out.Room(kTagRoom)};
    tag.append("<a href=");
    const TMark m{0, 0, p.value, p.extra, p.kind};
    if (index.AppendHref(tag, f, m, text.substr(begin, end - begin))) {
      tag.push_back('>');
      out.Commit(tag.at);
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
    // The listing as it is on the disk now: the page shows exactly the file beside it.
    if (!platform::ReadRegularFileInto(facts->path, listing)) {
      files.run.ReportListingFailure("** Error: Unable to read " + facts->path + " for its page!");
      files.ok = false;
      continue;
    }
    // Sixteen bytes past the end that the escaping may read in passing.
    const size_t size = listing.size();
    listing.resize(size + 16);
    const sv text(reinterpret_cast<const char*>(listing.data()), size);
    const char* readable = text.data() + size + 16;
    files.Make(PageOf(n), [&](TOutputSink& sink) {
      if (text.size() == facts->size) return ScriptPage(pageText, scratch, sink, *facts, text, readable, index);
      // Changed since the run wrote it: its marks are read again from what is there now.
      TListingReader again(n, listing.get_allocator().resource());
      again.Feed(text);
      return ScriptPage(pageText, scratch, sink, *again.Finish(), text, readable, index);
    });
    for (const TDeclFacts& d : facts->decls) ++(d.isClass ? counts.classes : counts.objects);
    counts.procedures += facts->procedures.size();
    counts.strings += facts->strings.size();
  }
  return counts;
}

std::string WriteVocabularyPages(TSiteFiles& files, const std::map<std::string, std::string>& vocabularies,
                                 std::string& pageText, std::pmr::vector<uint8_t>& listing) {
  std::string vocabLinks;
  for (const auto& [name, path] : vocabularies) {
    if (!platform::ReadRegularFileInto(path, listing)) continue;
    const sv text(reinterpret_cast<const char*>(listing.data()), listing.size());
    TextPage(pageText, name, text);
    files.Put(VocabPageName(name), pageText);
    if (!vocabLinks.empty()) vocabLinks.append(" ");
    Link(vocabLinks, VocabPageName(name), name);
  }
  return vocabLinks;
}

}  // namespace vl::site
