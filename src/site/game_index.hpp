#pragma once
// Everything the pages of one game link through. A listing's page is made as soon as the
// listing is whole, so it links through what is fixed before any page: its own facts, and
// the names and numbers of the run's vocabularies (TSiteNames), never another listing's
// marks. Another script's routine is reached by an id its page gives in any case (an export
// by its number, a procedure by its offset, a class by its number); an index entry by the
// number of its name in the vocabulary.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/compiler.hpp"
#include "base/game_source.hpp"
#include "site/listing_facts.hpp"
#include "site/name_table.hpp"
#include "site/page_parts.hpp"
#include "site/pages.hpp"

namespace vl {
struct TVocabTables;
}

namespace vl::site {

// Names, each with the first number a vocabulary gives it; kept in a text of their own (the
// vocabularies are let go before the index pages are made).
class TFirstIds {
 public:
  void Add(std::string_view name, uint32_t id) {
    if (Find(name) || text_.size() > UINT32_MAX - name.size()) return;
    table_.Add(HashName(name), text_.size(), name.size(), id);
    entries_.push_back({static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(name.size()), id});
    text_.append(name);
  }
  // The id of `name`, or nothing.
  std::optional<uint32_t> Find(std::string_view name) const {
    const uint32_t id = table_.Find(name, HashName(name), text_.data());
    if (id == TNameTable::kNone) return std::nullopt;
    return id;
  }
  // Every name and its id, in the names' order.
  std::vector<std::pair<std::string_view, uint32_t>> Sorted() const {
    std::vector<std::pair<std::string_view, uint32_t>> all;
    all.reserve(entries_.size());
    for (const TEntry& e : entries_) all.emplace_back(std::string_view(text_).substr(e.offset, e.length), e.id);
    std::sort(all.begin(), all.end());
    return all;
  }
  size_t size() const { return entries_.size(); }

 private:
  struct TEntry {
    uint32_t offset, length, id;
  };
  std::string text_;
  TNameTable table_;
  std::vector<TEntry> entries_;
};

// Where each export of each script starts in its code: a page gives export N of its script an
// id ("public_XXXX") at the routine or label there (or, when its listing shows none, before
// its text), so an export of another script is linked to that id when it lies in the code,
// and to the page alone otherwise. Asked from any thread.
inline constexpr uint32_t kNotCode = UINT32_MAX;
class TExportCounts {
 public:
  virtual ~TExportCounts() = default;
  virtual std::vector<uint32_t> Offsets(uint32_t script) const = 0;  // by export number, or kNotCode
  virtual bool IsProcedure(uint32_t script, uint32_t n) const = 0;
};

// What every page links through, read from the run's vocabularies once, before the first
// page is made, and fixed from then on.
struct TSiteNames {
  TFirstIds selectors;  // id: the selector's number (the first one of that name)
  std::vector<uint32_t> selectorIdOfNumber;  // by the selector's place in the table: the id of its name
  std::vector<TIdDigits> selectorIdDigits;  // the same ids' digits
  bool halvesSelectors = false;              // the code holds selectors as twice their number
  TFirstIds kernels;    // id: the kernel function's number (the first one of that name)
  std::vector<uint32_t> kernelIdOfNumber;  // by kernel number: the id of its name (UINT32_MAX: none)
  std::vector<TIdDigits> kernelIdDigits;   // the same ids' digits
  TFirstIds classes;    // id: the class's number (the first one of that name)
  std::vector<int32_t> classScript;  // by class number: the script that declares it, or -1
  // By script: the classes it declares, known by their names (the first number of each name):
  // its pages give each an id ("cN"), at the declaration or, when there is none, before the text.
  std::map<int, std::vector<uint32_t>> classesOf;
  TScriptNumbers scripts;            // the scripts the game may hold: the pages there may be
  bool sourcePages = false;          // each script's source has a page too
  const TExportCounts* exports = nullptr;

  void Read(const TVocabTables& vocab, const TScriptNumbers& held);
};

// Where each reference of a listing leads.
struct TPageLinks {
  const TSiteNames& names;
  const TListingFacts* source = nullptr;  // the places of the script's source page, when it has one

  // A routine's head leads to the same routine in the source, when the source has it.
  template <typename Out>
  bool AppendPlaceHref(Out& out, TMarkKind kind, uint32_t value) const {
    if (!source || (kind != mkProc && kind != mkMethod) || !source->Has(kind, value)) return false;
    out.append("src/");
    AppendPage(out, source->number);
    out.push_back('#');
    AppendAnchorId(out, kind, value);
    return true;
  }
  // The class number a declaration's page gives an id for: the class of that name, when this
  // script is where the class table has it.
  std::optional<uint32_t> ClassId(const TListingFacts& f, const TTextMark& decl, std::string_view name) const {
    if (decl.value >= f.decls.size() || !f.decls[decl.value].isClass) return std::nullopt;
    const std::optional<uint32_t> c = names.classes.Find(name);
    if (!c || *c >= names.classScript.size() || names.classScript[*c] != f.number) return std::nullopt;
    return c;
  }
  // Where the exports of the script start, for their ids.
  std::vector<uint32_t> ExportOffsets(const TListingFacts& f) const {
    return names.exports ? names.exports->Offsets(static_cast<uint32_t>(f.number)) : std::vector<uint32_t>{};
  }

  // Where a routine that starts at `offset` of a script is shown.
  template <typename Out>
  static bool AppendRoutine(Out& out, const TListingFacts& f, uint32_t offset) {
    for (TMarkKind kind : {mkProc, mkMethod, mkLabel})
      if (f.Has(kind, offset)) {
        out.push_back('#');
        AppendAnchorId(out, kind, offset);
        return true;
      }
    return false;
  }
  template <typename Out>
  static bool AppendLocal(Out& out, const TListingFacts& f, TMarkKind kind, uint32_t value) {
    if (!f.Has(kind, value)) return false;
    out.push_back('#');
    AppendAnchorId(out, kind, value);
    return true;
  }
  template <typename Out>
  static bool AppendId(Out& out, const TFirstIds& ids, std::string_view name, std::string_view page) {
    const std::optional<uint32_t> id = ids.Find(name);
    if (!id) return false;
    out.append(page);
    AppendNumber(out, *id);
    return true;
  }
  // Another script's page, when the game may have it.
  template <typename Out>
  bool AppendOtherPage(Out& out, uint32_t script) const {
    if (!names.scripts.test(script)) return false;
    AppendPage(out, static_cast<int>(script));
    return true;
  }

  // Appends the href of reference `p` (its text `text`); false (and maybe some bytes to drop)
  // when it names nothing the site shows. The kinds most marks are come first.
  template <typename Out>
  VL_ALWAYS_INLINE bool AppendHref(Out& out, const TListingFacts& page, const TTextMark& p, std::string_view text) const {
    const uint32_t value = static_cast<uint16_t>(p.value);
    switch (p.kind) {
      case mkSelector: {
        // The writer wrote the name of the selector it reports.
        const uint32_t n = names.halvesSelectors ? value >> 1 : value;
        if (n >= names.selectorIdOfNumber.size() || names.selectorIdOfNumber[n] == UINT32_MAX) return false;
        out.append("sel.html#s");
        AppendDigits(out, names.selectorIdDigits[n]);
        return true;
      }
      case mkGlobal:
        out.append("glob.html#g");
        AppendHex4(out, value);
        return true;
      case mkLocalVar: return AppendLocal(out, page, mkLocal, value);
      case mkBranch: return AppendLocal(out, page, mkLabel, value);
      case mkKernel:
        if (value >= names.kernelIdOfNumber.size() || names.kernelIdOfNumber[value] == UINT32_MAX) return false;
        out.append("kern.html#k");
        AppendDigits(out, names.kernelIdDigits[value]);
        return true;
      default: {
        // Out of line, told where to write rather than handed `out`, which then stays in registers.
        TCharOut other{OtherHref(out.at, page, p.kind, value, static_cast<uint16_t>(p.extra), text)};
        if (!other.at) return false;
        out.at = other.at;
        return true;
      }
    }
  }
  // The href of another kind of reference at `at`: where it ends, or null.
  VL_NOINLINE char* OtherHref(char* at, const TListingFacts& page, TMarkKind kind, uint32_t value, uint32_t extra,
                              std::string_view text) const {
    TCharOut out{at};
    return AppendOtherHref(out, page, kind, value, extra, text) ? out.at : nullptr;
  }
  template <typename Out>
  bool AppendOtherHref(Out& out, const TListingFacts& page, TMarkKind kind, uint32_t value, uint32_t extra,
                       std::string_view text) const {
    switch (kind) {
      case mkCall: return AppendRoutine(out, page, value);
      case mkExport: {
        if (extra != static_cast<uint32_t>(page.number)) {
          // The export's id on the script's page, or the page alone when the script has no such export.
          if (!AppendOtherPage(out, extra)) return false;
          if (names.exports && names.exports->IsProcedure(extra, value)) {
            out.append("#");
            AppendExportId(out, value);
          }
          return true;
        }
        const auto it = page.exports.find(value);
        return it != page.exports.end() && AppendRoutine(out, page, it->second);
      }
      case mkProcRef:
        if (extra != static_cast<uint32_t>(page.number)) {
          if (!AppendOtherPage(out, extra)) return false;
          out.append("#");
          AppendAnchorId(out, mkProc, value);
          return true;
        }
        return AppendRoutine(out, page, value);
      case mkClassRef: {
        const std::optional<uint32_t> c = names.classes.Find(text);
        if (!c || *c >= names.classScript.size() || names.classScript[*c] < 0) return false;
        const int script = names.classScript[*c];
        if (script != page.number) AppendPage(out, script);
        out.append("#");
        AppendClassId(out, *c);
        return true;
      }
      case mkStringRef: {
        const auto at = page.AtOrBefore(mkString, value);
        return at && AppendLocal(out, page, mkString, *at);
      }
      case mkSaidRef: {
        const auto at = page.AtOrBefore(mkSaid, value);
        return at && AppendLocal(out, page, mkSaid, *at);
      }
      case mkObjectRef: {
        const auto it = page.instances.find(text);
        if (it == page.instances.end()) return false;
        out.append("#d");
        AppendNumber(out, it->second);
        return true;
      }
      case mkLocalsRef: return AppendLocal(out, page, mkLocals, 0);
      default: return false;
    }
  }
};

// Where each reference of a script's source leads (its page is in the site's src/ folder): the
// same kinds as a listing's, the other scripts' procedures and classes to their source pages,
// and each routine's head to the routine in the listing's page.
struct TSourceLinks {
  const TSiteNames& names;
  const TListingFacts* listing = nullptr;  // the places of the script's listing page, when known
  int number = 0;
  bool listed = false;  // the script's listing has a page

  template <typename Out>
  bool AppendPlaceHref(Out& out, TMarkKind kind, uint32_t value) const {
    if (!listing || (kind != mkProc && kind != mkMethod) || !listing->Has(kind, value)) return false;
    out.append("../");
    AppendPage(out, number);
    out.push_back('#');
    AppendAnchorId(out, kind, value);
    return true;
  }
  std::vector<uint32_t> ExportOffsets(const TListingFacts&) const { return {}; }
  // A class declaration of the script gives its class's id, the class known by its name.
  std::optional<uint32_t> ClassId(const TListingFacts&, const TTextMark& decl, std::string_view name) const {
    if (decl.extra == 0) return std::nullopt;
    const std::optional<uint32_t> c = names.classes.Find(name);
    if (!c || *c >= names.classScript.size() || names.classScript[*c] != number) return std::nullopt;
    return c;
  }
  template <typename Out>
  bool AppendHref(Out& out, const TListingFacts& page, const TTextMark& p, std::string_view text) const {
    const TMark m{0, 0, static_cast<uint16_t>(p.value), static_cast<uint16_t>(p.extra), p.kind};
    switch (m.kind) {
      case mkCall: return TPageLinks::AppendRoutine(out, page, m.value);
      case mkProcRef:
        if (m.extra == static_cast<uint32_t>(number)) return TPageLinks::AppendRoutine(out, page, m.value);
        if (!names.scripts.test(m.extra)) return false;
        AppendPage(out, static_cast<int>(m.extra));
        out.push_back('#');
        AppendAnchorId(out, mkProc, m.value);
        return true;
      case mkClassRef: {
        const std::optional<uint32_t> c = names.classes.Find(text);
        if (!c || *c >= names.classScript.size() || names.classScript[*c] < 0) return false;
        if (names.classScript[*c] != number) AppendPage(out, names.classScript[*c]);
        out.push_back('#');
        AppendClassId(out, *c);
        return true;
      }
      case mkObjectRef: return TPageLinks::AppendLocal(out, page, mkDecl, m.value);
      case mkSelector: {
        const uint32_t n = names.halvesSelectors ? m.value >> 1 : m.value;
        if (n >= names.selectorIdOfNumber.size() || names.selectorIdOfNumber[n] == UINT32_MAX) return false;
        out.append("../sel.html#s");
        AppendNumber(out, names.selectorIdOfNumber[n]);
        return true;
      }
      case mkKernel:
        if (m.value >= names.kernelIdOfNumber.size() || names.kernelIdOfNumber[m.value] == UINT32_MAX) return false;
        out.append("../kern.html#k");
        AppendNumber(out, names.kernelIdOfNumber[m.value]);
        return true;
      case mkGlobal:
        out.append("../glob.html#g");
        AppendHex4(out, m.value);
        return true;
      case mkLocalVar: return TPageLinks::AppendLocal(out, page, mkLocal, m.value);
      default: return false;
    }
  }
};

// What the index pages are made of, after the run: the listings' kept facts, the classes by
// name (the first declaration of each), and the names.
struct TGameIndex {
  const std::map<int, std::unique_ptr<TListingFacts>>& scripts;
  const TSiteNames& names;
  std::map<std::string, std::pair<int, uint32_t>, std::less<>> classes;  // name -> script, ordinal
  std::set<int> sourcePages;  // the scripts whose source has a page (src/NNN.html)
  const std::map<int, std::string>* sourceNames = nullptr;  // their names for the search: "id\tname\n"

  TGameIndex(const std::map<int, std::unique_ptr<TListingFacts>>& all, const TSiteNames& siteNames)
      : scripts(all), names(siteNames) {
    for (const auto& [n, facts] : scripts)
      for (uint32_t k = 0; k < facts->decls.size(); ++k)
        if (facts->decls[k].isClass) classes.try_emplace(std::string(facts->decls[k].name), n, k);
  }
  const TListingFacts* Script(int n) const {
    const auto it = scripts.find(n);
    return it == scripts.end() ? nullptr : it->second.get();
  }
};

}  // namespace vl::site
