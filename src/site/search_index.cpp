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
    // The labels and hrefs made of pieces, in two strings used over and over.
    std::string label, href;
    for (const auto& [n, facts] : scripts) {
      const std::string page = PageOf(n);
      label.assign("script ");
      AppendNum3(label, n);
      entry(label, "script", page);
      for (uint32_t k = 0; k < facts->decls.size(); ++k) {
        const TDeclFacts& d = facts->decls[k];
        href.assign(page).append("#d");
        AppendNumber(href, k);
        entry(d.name, d.isClass ? "class" : "object", href);
      }
      for (uint32_t p : facts->procedures) {
        label.assign("proc_");
        AppendHex4(label, p);
        label.append(" (");
        AppendNum3(label, n);
        label.push_back(')');
        href.assign(page).append("#proc_");
        AppendHex4(href, p);
        entry(label, "procedure", href);
      }
      for (const auto& [offset, shown] : facts->strings) {
        href.assign(page).append("#string_");
        AppendHex4(href, offset);
        entry(shown, "string", href);
      }
      if (index.sourcePages.count(n)) {
        label.assign("source ");
        AppendNum3(label, n);
        entry(label, "source", "src/" + page);
      }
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
    for (const auto& [name, id] : index.names.selectors.Sorted()) {
      href.assign("sel.html#s");
      AppendNumber(href, id);
      entry(name, "selector", href);
    }
    search.append("];\n");
    return sink.Write(search) && written;
  });
}

}  // namespace vl::site
