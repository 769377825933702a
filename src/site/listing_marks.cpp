#include "site/listing_marks.hpp"

#include <algorithm>
#include <array>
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

// The places' keys in order. They come in the order of the text, where the places of each kind
// are mostly in order already: put apart by kind (counted), and only a kind out of order sorted.
void SortPlaces(std::pmr::vector<uint32_t>& keys) {
  if (std::is_sorted(keys.begin(), keys.end())) return;
  constexpr size_t kKinds = size_t{mkDecl} + 1;
  std::array<size_t, kKinds + 1> start{};
  for (const uint32_t key : keys) {
    if ((key >> 16) >= kKinds) {
      std::sort(keys.begin(), keys.end());
      return;
    }
    ++start[(key >> 16) + 1];
  }
  for (size_t k = 1; k <= kKinds; ++k) start[k] += start[k - 1];
  std::vector<uint32_t> apart(keys.size());
  std::array<size_t, kKinds + 1> at = start;
  for (const uint32_t key : keys) apart[at[key >> 16]++] = key;
  for (size_t k = 0; k < kKinds; ++k)
    if (!std::is_sorted(apart.begin() + start[k], apart.begin() + start[k + 1]))
      std::sort(apart.begin() + start[k], apart.begin() + start[k + 1]);
  std::copy(apart.begin(), apart.end(), keys.begin());
}

}  // namespace

std::unique_ptr<TListingFacts> FactsOf(int number, sv text, std::vector<TTextMark>& marks,
                                       std::pmr::memory_resource* memory, bool declsNumbered) {
  auto owned = std::make_unique<TListingFacts>(memory);
  TListingFacts& facts = *owned;
  facts.number = number;
  facts.size = text.size();
  // About one mark in eight is a place (fewer on most listings): room made once, not grown to.
  facts.anchors.reserve(marks.size() / 8 + 16);
  std::vector<uint32_t> pendingExports;
  uint32_t routine = kNoRoutine;
  // The kernel functions the routine being read calls: kernel -> its entry (few, looked through).
  std::vector<std::pair<uint32_t, size_t>> calls;
  // The globals used so far: by number, their entry (a table for the thread, emptied after).
  thread_local std::vector<uint32_t> globalEntry(0x10000, UINT32_MAX);
  std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> globals;
  TNameTable seenSends;
  std::vector<uint64_t> sentNumbers(1024);  // the selectors pushed so far, by number
  bool decl = false;      // since a declaration (until the next procedure)
  bool instance = false;  // and that declaration is an instance's
  TMarkKind last = mkExported;  // the kind of the mark before
  uint64_t lastEnd = 0;
  uint32_t declarations = 0;
  const uint64_t size = text.size();
  // The marks the page shows are gathered at the front, each with its value as the page uses it.
  TTextMark* kept = marks.data();
  for (const TTextMark *p = marks.data(), *const end = p + marks.size(); p != end; ++p) {
    // Read where it lies (most marks need only a few of its fields), copied whole below.
    const TTextMark& mark = *p;
    if (mark.begin < lastEnd || mark.end < mark.begin || mark.end > size || mark.begin >= size) [[unlikely]]
      continue;
    const TMarkKind previous = last;
    last = mark.kind;
    auto value = static_cast<uint16_t>(mark.value);
    // As the facts keep it (a kind that has none looks at it only when it is one of those).
    const auto extraOf = [&] { return static_cast<uint16_t>(std::min<uint32_t>(mark.extra, 0xFFFF)); };
    const auto marked = [&] { return text.substr(mark.begin, mark.end - mark.begin); };
    switch (mark.kind) {
      case mkExported:
        if (previous != mkExported) pendingExports.clear();
        pendingExports.push_back(mark.value);
        continue;
      case mkSelector: {
        const uint16_t extra = extraOf();
        // The property lines of an object repeat its class's: a link on each of them (a third
        // of a game's references) would only say again what the class's lines say.
        if (extra == 3 && instance) continue;
        if (extra >= 2 && decl)
          facts.decls.back().selectors.append(1, extra == 2 ? 'm' : 'p').append(marked()).push_back('\n');
        if (extra == 1 && !((sentNumbers[value >> 6] >> (value & 63)) & 1)) {
          sentNumbers[value >> 6] |= uint64_t{1} << (value & 63);
          KeepOnce(facts.sends, seenSends, marked());
        }
        break;
      }
      case mkGlobal: {
        const uint16_t extra = extraOf();
        uint32_t& entry = globalEntry[value];
        if (entry == UINT32_MAX) {
          entry = static_cast<uint32_t>(globals.size());
          globals.push_back({value, {extra, routine}});
        } else {
          globals[entry].second.first |= extra;
        }
        break;
      }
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
      case mkProc:
        if (previous == mkExported)
          for (uint32_t e : pendingExports) facts.exports.emplace(e, value);
        facts.procedures.push_back(value);
        routine = RoutineCode(mkProc, value);
        calls.clear();
        decl = instance = false;
        break;
      case mkMethod:
        routine = RoutineCode(mkMethod, value);
        calls.clear();
        break;
      case mkLocal:
        for (uint32_t s = 1, slots = extraOf(); s < slots && value + s <= 0xFFFF; ++s)
          facts.anchors.push_back(TListingFacts::Key(mkLocal, value + s));
        break;
      case mkString: {
        // The string's text as its line shows it (` "text"`), for the search; the section
        // writes every line break of a string as "\n".
        const size_t lineEnd = std::min(text.find('\n', mark.end), text.size());
        const sv rest = text.substr(mark.end, lineEnd - mark.end);
        facts.strings.emplace_back(value, rest.size() >= 3 ? rest.substr(2, rest.size() - 3) : sv{});
        break;
      }
      case mkDecl: {
        if (!declsNumbered) value = static_cast<uint16_t>(declarations++);
        TDeclFacts& d = facts.decls.emplace_back();
        d.isClass = extraOf() != 0;
        d.species = static_cast<uint16_t>(mark.value);
        d.name.assign(marked());
        decl = true;
        instance = !d.isClass;
        if (instance) facts.instances.emplace(d.name, value);
        break;
      }
      case mkClassRef:
        // The superclass on a declaration's line.
        if (decl && previous == mkDecl) facts.decls.back().super.assign(marked());
        break;
      default: break;
    }
    lastEnd = mark.end;
    if (IsPlace(mark.kind)) facts.anchors.push_back(TListingFacts::Key(mark.kind, value));
    if (kept != p) *kept = mark;
    kept->value = value;
    ++kept;
  }
  for (const auto& g : globals) globalEntry[g.first] = UINT32_MAX;
  std::sort(globals.begin(), globals.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  facts.globals.assign(globals.begin(), globals.end());
  auto& anchors = facts.anchors;
  SortPlaces(anchors);
  const auto unique = std::unique(anchors.begin(), anchors.end());
  facts.repeatedAnchors = unique != anchors.end();
  anchors.erase(unique, anchors.end());
  facts.SetPlaceBits();
  marks.resize(static_cast<size_t>(kept - marks.data()));
  return owned;
}

}  // namespace vl::site
