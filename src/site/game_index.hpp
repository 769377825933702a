#pragma once
// Everything the pages of one game link through: the classes by name, and the selectors and
// kernel functions numbered in their sorted order, and where each reference of a listing
// leads.
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "site/listing_facts.hpp"
#include "site/name_table.hpp"
#include "site/page_parts.hpp"
#include "site/pages.hpp"

namespace vl::site {

// Names numbered in their sorted order (the ids of an index page's entries).
struct TNameIds {
  std::vector<std::string> names;
  std::string text;  // the names one after another, for the table
  TNameTable ids;
  std::vector<uint32_t> found;  // the id Find returns a pointer to

  // Every name once (the views must outlive the call), then numbered.
  void Number(const std::unordered_set<std::string_view>& all) {
    names.assign(all.begin(), all.end());
    std::sort(names.begin(), names.end());
    found.resize(names.size());
    for (uint32_t i = 0; i < names.size(); ++i) {
      found[i] = i;
      if (text.size() > UINT32_MAX - names[i].size()) continue;  // past what the table keeps: no link
      ids.Add(HashName(names[i]), text.size(), names[i].size(), i);
      text.append(names[i]);
    }
  }
  const uint32_t* Find(std::string_view name) const {
    const uint32_t id = ids.Find(name, HashName(name), text.data());
    return id == TNameTable::kNone ? nullptr : &found[id];
  }
  size_t size() const { return names.size(); }
};

// Everything the pages of one game link through.
struct TGameIndex {
  const std::map<int, std::unique_ptr<TListingFacts>>& scripts;
  std::map<std::string, std::pair<int, uint32_t>, std::less<>> classes;  // name -> script, ordinal
  TNameIds selectorIds;
  TNameIds kernelIds;
  std::set<int> sourcePages;  // the scripts whose source has a page (src/NNN.html)

  explicit TGameIndex(const std::map<int, std::unique_ptr<TListingFacts>>& all) : scripts(all) {
    std::unordered_set<std::string_view> selectors, kernels;
    for (const auto& [n, facts] : scripts) {
      for (uint32_t k = 0; k < facts->decls.size(); ++k) {
        const TDeclFacts& d = facts->decls[k];
        if (d.isClass) classes.try_emplace(std::string(d.name), n, k);
        d.ForEachSelector([&](std::string_view name, bool) { selectors.insert(name); });
      }
      ForEachLine(facts->sends, [&](std::string_view name, size_t) { selectors.insert(name); });
      for (const auto& call : facts->kernelCalls) kernels.insert(call.first);
    }
    selectorIds.Number(selectors);
    kernelIds.Number(kernels);
  }

  const TListingFacts* Script(int n) const {
    const auto it = scripts.find(n);
    return it == scripts.end() ? nullptr : it->second.get();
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
  static bool AppendId(Out& out, const TNameIds& ids, std::string_view name, std::string_view page) {
    const uint32_t* id = ids.Find(name);
    if (!id) return false;
    out.append(page);
    AppendNumber(out, *id);
    return true;
  }

  // Appends the href of a reference; false (and maybe some bytes to drop) when it names
  // nothing the site shows.
  template <typename Out>
  bool AppendHref(Out& out, const TListingFacts& page, const TMark& m, std::string_view text) const {
    switch (m.kind) {
      case mkBranch: return AppendLocal(out, page, mkLabel, m.value);
      case mkCall: return AppendRoutine(out, page, m.value);
      case mkExport: {
        const TListingFacts* target = Script(m.extra);
        if (!target) return false;
        if (target != &page) AppendPage(out, target->number);
        const auto it = target->exports.find(m.value);
        return (it != target->exports.end() && AppendRoutine(out, *target, it->second)) || target != &page;
      }
      case mkProcRef: {
        const TListingFacts* target = Script(m.extra);
        if (!target) return false;
        if (target != &page) AppendPage(out, target->number);
        return AppendRoutine(out, *target, m.value) || target != &page;
      }
      case mkClassRef: {
        const auto it = classes.find(text);
        if (it == classes.end()) return false;
        if (it->second.first != page.number) AppendPage(out, it->second.first);
        out.append("#d");
        AppendNumber(out, it->second.second);
        return true;
      }
      case mkSelector: return AppendId(out, selectorIds, text, "sel.html#s");
      case mkKernel: return AppendId(out, kernelIds, text, "kern.html#k");
      case mkStringRef: {
        const auto at = page.AtOrBefore(mkString, m.value);
        return at && AppendLocal(out, page, mkString, *at);
      }
      case mkSaidRef: {
        const auto at = page.AtOrBefore(mkSaid, m.value);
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
      case mkGlobal:
        out.append("glob.html#g");
        AppendHex4(out, m.value);
        return true;
      case mkLocalVar: return AppendLocal(out, page, mkLocal, m.value);
      default: return false;
    }
  }
};

}  // namespace vl::site
