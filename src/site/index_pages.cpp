// The index pages over the whole game: the front page (index.html), the class tree
// (classes.html), the selectors (sel.html), the kernel functions (kern.html) and the global
// variables (glob.html).
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "site/game_index.hpp"
#include "site/html_text.hpp"
#include "site/listing_facts.hpp"
#include "site/page_parts.hpp"
#include "site/pages.hpp"

namespace vl::site {

using sv = std::string_view;

void WriteIndexPages(TSiteFiles& files, const TScripts& scripts, const TGameIndex& index, const TGameCounts& counts,
                     std::string_view generationLine, std::string_view vocabLinks, std::string& pageText) {
  // Globals: who reads and writes each.
  std::map<uint32_t, std::vector<std::pair<int, std::pair<uint32_t, sv>>>> globals;
  for (const auto& [n, facts] : scripts)
    for (const auto& [g, use] : facts->globals) globals[g].emplace_back(n, std::pair<uint32_t, sv>(use.first, use.second));
  const TListingFacts* script0 = index.Script(0);
  if (script0)
    for (const uint32_t key : script0->anchors)
      if ((key >> 16) == mkLocal) globals.try_emplace(key & 0xFFFF);

  // The game's front page.
  {
    std::string& out = pageText;
    out.clear();
    BeginPage(out, "Game");
    out.append("<main><h1>Game</h1>\n<p class=generation>");
    AppendHtml(out, generationLine);
    out.append("</p>\n<p>");
    out.append(std::to_string(scripts.size()) + " scripts, " + std::to_string(counts.classes) + " classes, " +
               std::to_string(counts.objects) + " objects, " + std::to_string(counts.procedures) + " procedures, " +
               std::to_string(counts.strings) + " strings, " + std::to_string(index.selectorIds.size()) +
               " selectors named, " + std::to_string(index.kernelIds.size()) + " kernel functions called, " +
               std::to_string(globals.size()) + " global variables.");
    out.append("</p>\n<p>Indexes: <a href=classes.html>class tree</a>, <a href=sel.html>selectors</a>, "
               "<a href=kern.html>kernel functions</a>, <a href=glob.html>global variables</a>, <a href=map.html>map of the rooms</a>.");
    if (!vocabLinks.empty()) out.append(" Vocabulary listings: ").append(vocabLinks).append(".");
    const bool sources = !index.sourcePages.empty();
    out.append(sources ? "</p>\n<table><thead><tr><th>Script<th>Source<th>Classes<th>Objects</thead><tbody>\n"
                       : "</p>\n<table><thead><tr><th>Script<th>Classes<th>Objects</thead><tbody>\n");
    std::string classCell, objectCell;
    for (const auto& [n, facts] : scripts) {
      out.append("<tr><td>");
      AppendScriptLink(out, n);
      if (sources) {
        out.append("<td>");
        if (index.sourcePages.count(n)) {
          out.append("<a href=src/");
          AppendPage(out, n);
          out.append(">source</a>");
        }
      }
      classCell.clear();
      objectCell.clear();
      for (uint32_t k = 0; k < facts->decls.size(); ++k) {
        const TDeclFacts& d = facts->decls[k];
        std::string& cell = d.isClass ? classCell : objectCell;
        if (!cell.empty()) cell.append(", ");
        AppendDeclLink(cell, n, k, d.name);
      }
      out.append("<td>").append(classCell).append("<td>").append(objectCell).append("\n");
    }
    out.append("</tbody></table></main>\n");
    EndPage(out);
    files.Put("index.html", out);
  }

  // The class tree: each class under its superclass; classes whose superclass no listing
  // declares are roots.
  {
    struct TNode {
      int script;
      uint32_t ordinal;
      const TDeclFacts* decl;
    };
    std::map<std::string, std::vector<TNode>, std::less<>> children;
    std::vector<TNode> roots, all;
    for (const auto& [n, facts] : scripts)
      for (uint32_t k = 0; k < facts->decls.size(); ++k)
        if (facts->decls[k].isClass) all.push_back({n, k, &facts->decls[k]});
    for (const TNode& node : all) {
      if (node.decl->super.empty() || !index.classes.count(sv(node.decl->super))) roots.push_back(node);
      else children[std::string(node.decl->super)].push_back(node);
    }
    std::string& out = pageText;
    out.clear();
    BeginPage(out, "Class tree");
    out.append("<main><h1>Class tree</h1>\n");
    std::set<std::pair<int, uint32_t>> shown;
    // Depth first without recursion; a name met again (a cycle, or twin names) is not
    // gone into twice.
    auto tree = [&](const std::vector<TNode>& top) {
      std::vector<std::pair<const std::vector<TNode>*, size_t>> stack{{&top, 0}};
      out.append("<ul class=tree>\n");
      while (!stack.empty()) {
        auto& [list, i] = stack.back();
        if (i == list->size()) {
          stack.pop_back();
          out.append("</ul>\n");
          if (!stack.empty()) out.append("</li>\n");
          continue;
        }
        const TNode node = (*list)[i++];
        out.append("<li>");
        AppendDeclLink(out, node.script, node.ordinal, node.decl->name);
        out.append(" <small>(" + Num3(node.script) + ")</small>");
        const auto kids = children.find(sv(node.decl->name));
        const bool first = shown.insert({node.script, node.ordinal}).second;
        const bool isPrimary =
            index.classes.find(sv(node.decl->name))->second == std::make_pair(node.script, node.ordinal);
        if (first && isPrimary && kids != children.end()) {
          out.append("\n<ul>\n");
          stack.emplace_back(&kids->second, 0);
          continue;
        }
        out.append("</li>\n");
      }
    };
    tree(roots);
    std::vector<TNode> unreached;
    for (const TNode& node : all)
      if (!shown.count({node.script, node.ordinal})) unreached.push_back(node);
    if (!unreached.empty()) {
      out.append("<h2>Classes in a cycle of superclasses</h2>\n");
      tree(unreached);
    }
    out.append("</main>\n");
    EndPage(out);
    files.Put("classes.html", out);
  }

  // Selectors: the classes that have each as a property, the classes and objects that have
  // it as a method, and the scripts that send it.
  {
    const size_t count = index.selectorIds.size();
    std::vector<std::string> properties(count), methods(count), senders(count);
    for (const auto& script : scripts) {
      // Named apart: lambdas below take them, which structured bindings cannot be for every compiler.
      const int n = script.first;
      const auto& facts = script.second;
      for (uint32_t k = 0; k < facts->decls.size(); ++k) {
        const TDeclFacts& d = facts->decls[k];
        d.ForEachSelector([&](sv selector, bool isMethod) {
          std::string& cell = (isMethod ? methods : properties)[*index.selectorIds.Find(selector)];
          if (!cell.empty()) cell.append(", ");
          AppendDeclLink(cell, n, k, d.name);
        });
      }
      ForEachLine(facts->sends, [&](sv selector, size_t) {
        std::string& cell = senders[*index.selectorIds.Find(selector)];
        if (!cell.empty()) cell.append(" ");
        AppendScriptLink(cell, n);
      });
    }
    std::string& out = pageText;
    out.clear();
    BeginPage(out, "Selectors");
    out.append("<main><h1>Selectors</h1>\n<dl>\n");
    for (uint32_t id = 0; id < count; ++id) {
      out.append("<dt id=s" + std::to_string(id) + ">");
      AppendHtml(out, index.selectorIds.names[id]);
      out.append("</dt>");
      if (!properties[id].empty()) out.append("<dd>Property of: ").append(properties[id]).append("</dd>");
      if (!methods[id].empty()) out.append("<dd>Method of: ").append(methods[id]).append("</dd>");
      if (!senders[id].empty()) out.append("<dd>Sent by: ").append(senders[id]).append("</dd>");
      out.append("\n");
    }
    out.append("</dl></main>\n");
    EndPage(out);
    files.Put("sel.html", out);
  }

  // Kernel functions and the routines that call them.
  {
    std::vector<std::string> places(index.kernelIds.size());
    for (const auto& [n, facts] : scripts) {
      std::map<std::pair<sv, sv>, unsigned> calls;  // kernel, routine -> count
      std::vector<std::pair<sv, sv>> order;
      for (const auto& [kernel, routine] : facts->kernelCalls) {
        const std::pair<sv, sv> call(kernel, routine);
        if (calls[call]++ == 0) order.push_back(call);
      }
      for (const auto& call : order) {
        std::string& cell = places[*index.kernelIds.Find(call.first)];
        cell.append(cell.empty() ? "" : ", ");
        AppendRoutineLink(cell, n, call.second);
        if (calls[call] > 1) cell.append(" <small>×" + std::to_string(calls[call]) + "</small>");
      }
    }
    std::string& out = pageText;
    out.clear();
    BeginPage(out, "Kernel functions");
    out.append("<main><h1>Kernel functions</h1>\n<dl>\n");
    for (uint32_t id = 0; id < index.kernelIds.size(); ++id) {
      out.append("<dt id=k" + std::to_string(id) + ">");
      AppendHtml(out, index.kernelIds.names[id]);
      out.append("</dt><dd>").append(places[id]).append("</dd>\n");
    }
    out.append("</dl></main>\n");
    EndPage(out);
    files.Put("kern.html", out);
  }

  // Global variables: script 0's variables, with the scripts that read or write each.
  {
    std::string& out = pageText;
    out.clear();
    BeginPage(out, "Global variables");
    out.append("<main><h1>Global variables</h1>\n<table><thead><tr><th>Variable<th>Read by<th>Written by</thead><tbody>\n");
    for (const auto& [g, uses] : globals) {
      const std::string name = "global_" + Hex4(g);
      out.append("<tr id=g" + Hex4(g) + "><td>");
      if (script0 && script0->Has(mkLocal, g)) Link(out, "000.html#local_" + Hex4(g), name);
      else out.append(name);
      for (const uint32_t bit : {1u, 2u}) {
        out.append("<td>");
        bool any = false;
        for (const auto& [n, use] : uses) {
          if (!(use.first & bit)) continue;
          if (any) out.append(", ");
          AppendRoutineLink(out, n, use.second);
          any = true;
        }
      }
      out.append("\n");
    }
    out.append("</tbody></table></main>\n");
    EndPage(out);
    files.Put("glob.html", out);
  }
}

}  // namespace vl::site
