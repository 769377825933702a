#include "site/listing_marks.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "site/name_table.hpp"
#include "site/page_parts.hpp"

namespace vl::site {
namespace {

using sv = std::string_view;

// `name` and a line end onto `list` unless `seen` has it. A listing names few selectors, most
// many times over; names longer than the table keeps are kept every time.
void KeepOnce(TText& list, TNameTable& seen, sv name) {
  const uint64_t hash = HashName(name);
  if (seen.Find(name, hash, list.data()) != TNameTable::kNone) return;
  if (list.size() <= UINT32_MAX && name.size() <= UINT32_MAX) seen.Add(hash, list.size(), name.size(), 0);
  list.append(name).push_back('\n');
}

}  // namespace

std::unique_ptr<TListingFacts> FactsOf(int number, sv text, std::vector<TTextMark>& marks,
                                       std::pmr::memory_resource* memory, bool declsNumbered) {
  size_t kept = 0;  // the marks the page shows, gathered at the front
  auto owned = std::make_unique<TListingFacts>(memory);
  TListingFacts& facts = *owned;
  facts.number = number;
  facts.size = text.size();
  std::vector<uint32_t> pendingExports;
  uint32_t routine = kNoRoutine;
  // The kernel functions the routine being read calls: kernel -> its entry (few, looked through).
  std::vector<std::pair<uint32_t, size_t>> calls;
  // The globals used so far: by number, their entry (a table for the thread, emptied after).
  thread_local std::vector<uint32_t> globalEntry(0x10000, UINT32_MAX);
  std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> globals;
  TNameTable seenSends;
  std::vector<uint64_t> sentNumbers(1024);  // the selectors pushed so far, by number
  bool decl = false;
  TMarkKind last = mkExported;  // the kind of the mark before
  uint64_t lastEnd = 0;
  uint32_t declarations = 0;
  for (size_t i = 0; i < marks.size(); ++i) {
    const TTextMark mark = marks[i];
    if (mark.begin >= text.size() || mark.end > text.size() || mark.end < mark.begin || mark.begin < lastEnd)
      continue;
    const TMarkKind previous = last;
    last = mark.kind;
    if (mark.kind == mkExported) {
      if (previous != mkExported) pendingExports.clear();
      pendingExports.push_back(mark.value);
      continue;
    }
    const sv marked = text.substr(mark.begin, mark.end - mark.begin);
    // The property lines of an object repeat its class's: a link on each of them (a third
    // of a game's references) would only say again what the class's lines say.
    if (mark.kind == mkSelector && mark.extra == 3 && decl && !facts.decls.back().isClass) continue;
    TMark m{0, 0, static_cast<uint16_t>(mark.value), static_cast<uint16_t>(std::min<uint32_t>(mark.extra, 0xFFFF)),
            mark.kind};
    if (mark.kind == mkDecl && !declsNumbered) m.value = static_cast<uint16_t>(declarations++);
    marks[kept] = mark;
    marks[kept++].value = m.value;
    lastEnd = mark.end;
    switch (mark.kind) {
      case mkProc:
        if (previous == mkExported)
          for (uint32_t e : pendingExports) facts.exports.emplace(e, m.value);
        facts.procedures.push_back(m.value);
        routine = RoutineCode(mkProc, m.value);
        calls.clear();
        decl = false;
        break;
      case mkMethod:
        routine = RoutineCode(mkMethod, m.value);
        calls.clear();
        break;
      case mkLocal:
        for (uint32_t s = 1; s < m.extra && m.value + s <= 0xFFFF; ++s)
          facts.anchors.push_back(TListingFacts::Key(mkLocal, m.value + s));
        break;
      case mkString: {
        // The string's text as its line shows it (` "text"`), for the search; the section
        // writes every line break of a string as "\n".
        const size_t lineEnd = std::min(text.find('\n', mark.end), text.size());
        const sv rest = text.substr(mark.end, lineEnd - mark.end);
        facts.strings.emplace_back(m.value, rest.size() >= 3 ? rest.substr(2, rest.size() - 3) : sv{});
        break;
      }
      case mkDecl:
        facts.decls.emplace_back();
        facts.decls.back().isClass = m.extra != 0;
        facts.decls.back().species = static_cast<uint16_t>(mark.value);
        facts.decls.back().name.assign(marked);
        decl = true;
        if (!facts.decls.back().isClass) facts.instances.emplace(facts.decls.back().name, m.value);
        break;
      case mkClassRef:
        // The superclass on a declaration's line.
        if (decl && previous == mkDecl) facts.decls.back().super.assign(marked);
        break;
      case mkSelector:
        if (m.extra >= 2 && decl)
          facts.decls.back().selectors.append(1, m.extra == 2 ? 'm' : 'p').append(marked).push_back('\n');
        if (m.extra == 1 && !((sentNumbers[m.value >> 6] >> (m.value & 63)) & 1)) {
          sentNumbers[m.value >> 6] |= uint64_t{1} << (m.value & 63);
          KeepOnce(facts.sends, seenSends, marked);
        }
        break;
      case mkKernel: {
        auto it = std::find_if(calls.begin(), calls.end(), [&](const auto& c) { return c.first == mark.value; });
        if (it == calls.end()) {
          calls.emplace_back(mark.value, facts.kernelCalls.size());
          facts.kernelCalls.push_back({mark.value, routine, 0});
          it = calls.end() - 1;
        }
        ++facts.kernelCalls[it->second].count;
        break;
      }
      case mkGlobal: {
        uint32_t& entry = globalEntry[m.value];
        if (entry == UINT32_MAX) {
          entry = static_cast<uint32_t>(globals.size());
          globals.push_back({m.value, {m.extra, routine}});
        } else {
          globals[entry].second.first |= m.extra;
        }
        break;
      }
      default: break;
    }
    if (IsPlace(mark.kind)) facts.anchors.push_back(TListingFacts::Key(mark.kind, m.value));
  }
  for (const auto& g : globals) globalEntry[g.first] = UINT32_MAX;
  std::sort(globals.begin(), globals.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  facts.globals.assign(globals.begin(), globals.end());
  auto& anchors = facts.anchors;
  std::sort(anchors.begin(), anchors.end());
  const auto unique = std::unique(anchors.begin(), anchors.end());
  facts.repeatedAnchors = unique != anchors.end();
  anchors.erase(unique, anchors.end());
  facts.SetPlaceBits();
  marks.resize(kept);
  return owned;
}

}  // namespace vl::site
