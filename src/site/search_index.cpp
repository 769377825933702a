// The search box's entries (search-index.js): every script, class, object, procedure,
// string and selector, with the page and id it opens.
#include <string>
#include <string_view>

#include "site/game_index.hpp"
#include "site/html_text.hpp"
#include "site/listing_facts.hpp"
#include "site/page_parts.hpp"
#include "site/pages.hpp"

namespace vl::site {

using sv = std::string_view;

void WriteSearchIndex(TSiteFiles& files, const TScripts& scripts, const TGameIndex& index, std::string& pageText) {
  // Search entries: label, kind, page. The other pages are made in the same buffer.
  files.Make("search-index.js", [&](TOutputSink& sink) {
    std::string& search = pageText;
    bool written = true;
    search.assign("var VL_SEARCH=[");
    auto entry = [&](sv label, sv kind, sv href) {
      search.append("[\"");
      AppendScriptString(search, label);
      search.append("\",\"").append(kind).append("\",\"").append(href).append("\"],\n");
      if (search.size() >= kPiece) {
        written = sink.Write(search) && written;
        search.clear();
      }
    };
    for (const auto& [n, facts] : scripts) {
      const std::string page = PageOf(n);
      entry("script " + Num3(n), "script", page);
      for (uint32_t k = 0; k < facts->decls.size(); ++k) {
        const TDeclFacts& d = facts->decls[k];
        entry(d.name, d.isClass ? "class" : "object", page + "#d" + std::to_string(k));
      }
      for (uint32_t p : facts->procedures)
        entry("proc_" + Hex4(p) + " (" + Num3(n) + ")", "procedure", page + "#proc_" + Hex4(p));
      for (const auto& [offset, shown] : facts->strings) entry(shown, "string", page + "#string_" + Hex4(offset));
      if (index.sourcePages.count(n)) entry("source " + Num3(n), "source", "src/" + page);
    }
    // The names each source declares: its classes, instances and procedures.
    for (const auto& source : index.sourceNames ? *index.sourceNames : std::map<int, std::string>{}) {
      // Named apart: the lambda below takes it.
      const int n = source.first;
      const std::string& names = source.second;
      const std::string page = "src/" + PageOf(n) + "#";
      ForEachLine(names, [&](sv line, size_t) {
        const size_t tab = line.find('\t');
        if (tab == sv::npos) return;
        entry(std::string(line.substr(tab + 1)) + " (source " + Num3(n) + ")", "source",
              page + std::string(line.substr(0, tab)));
      });
    }
    for (const auto& [name, id] : index.names.selectors.Sorted())
      entry(name, "selector", "sel.html#s" + std::to_string(id));
    search.append("];\n");
    return sink.Write(search) && written;
  });
}

}  // namespace vl::site
