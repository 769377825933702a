// The index pages over the whole game: the front page (index.html), the class tree
// (classes.html), the selectors (sel.html), the kernel functions (kern.html) and the global
// variables (glob.html). Each goes to its file a piece at a time, so that no page of a large
// game is held whole.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "site/game_index.hpp"
#include "site/html_text.hpp"
#include "site/listing_facts.hpp"
#include "site/page_parts.hpp"
#include "site/pages.hpp"

namespace vl::site {
namespace {

using sv = std::string_view;

// A page's text in `out`, handed to the sink whenever it holds a piece.
struct TStream {
  std::string& out;
  TOutputSink& sink;
  bool ok = true;
  TStream(std::string& buffer, TOutputSink& to) : out(buffer), sink(to) { out.clear(); }
  void Check() {
    if (out.size() < kPiece) return;
    ok = sink.Write(out) && ok;
    out.clear();
  }
  bool Finish() {
    ok = sink.Write(out) && ok;
    out.clear();
    return ok;
  }
};

}  // namespace

void WriteIndexPages(TSiteFiles& files, const TScripts& scripts, const TGameIndex& index, const TGameCounts& counts,
                     std::string_view generationLine, std::string_view vocabLinks, std::string& pageText) {
  const TSiteNames& names = index.names;
  // Globals: who reads and writes each (global, script, access, routine), in the order of the
  // globals; script 0's variables are the game's globals, used or not.
  std::vector<std::tuple<uint32_t, int, uint32_t, uint32_t>> globalUses;
  for (const auto& [n, facts] : scripts)
    for (const auto& [g, use] : facts->globals) globalUses.emplace_back(g, n, use.first, use.second);
  std::stable_sort(globalUses.begin(), globalUses.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  std::set<uint32_t> globals;
  for (const auto& use : globalUses) globals.insert(std::get<0>(use));
  const TListingFacts* script0 = index.Script(0);
  if (script0)
    for (const uint32_t key : script0->anchors)
      if ((key >> 16) == mkLocal) globals.insert(key & 0xFFFF);

  // The kernel functions called (kernel id, script, routine, count), by kernel.
  std::vector<std::tuple<uint32_t, int, uint32_t, uint32_t>> kernelCalls;
  for (const auto& [n, facts] : scripts)
    for (const TKernelCall& call : facts->kernelCalls)
      if (call.kernel < names.kernelIdOfNumber.size() && names.kernelIdOfNumber[call.kernel] != UINT32_MAX)
        kernelCalls.emplace_back(names.kernelIdOfNumber[call.kernel], n, call.routine, call.count);
  std::stable_sort(kernelCalls.begin(), kernelCalls.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  std::set<uint32_t> kernelsCalled;
  for (const auto& call : kernelCalls) kernelsCalled.insert(std::get<0>(call));
  // The entries of `all` (sorted by their first field) for `id`.
  const auto entriesOf = [](const auto& all, uint32_t id) {
    return std::equal_range(all.begin(), all.end(), id, [](const auto& a, const auto& b) {
      if constexpr (std::is_integral_v<std::decay_t<decltype(a)>>) return a < std::get<0>(b);
      else return std::get<0>(a) < b;
    });
  };

  // The game's front page.
  files.Make("index.html", [&](TOutputSink& sink) {
    TStream page(pageText, sink);
    std::string& out = page.out;
    BeginPage(out, "Game");
    out.append("<main><h1>Game</h1>\n<p class=generation>");
    AppendHtml(out, generationLine);
    out.append("</p>\n<p>");
    out.append(std::to_string(scripts.size()) + " scripts, " + std::to_string(counts.classes) + " classes, " +
               std::to_string(counts.objects) + " objects, " + std::to_string(counts.procedures) + " procedures, " +
               std::to_string(counts.strings) + " strings, " + std::to_string(names.selectors.size()) +
               " selectors named, " + std::to_string(kernelsCalled.size()) + " kernel functions called, " +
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
      page.Check();
    }
    out.append("</tbody></table></main>\n");
    EndPage(out);
    return page.Finish();
  });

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
    files.Make("classes.html", [&](TOutputSink& sink) {
    TStream page(pageText, sink);
    std::string& out = page.out;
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
        page.Check();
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
    return page.Finish();
    });
  }

  // Selectors: the classes that have each as a property, the classes and objects that have
  // it as a method, and the scripts that send it; every selector the vocabulary names, by the
  // id of its name.
  {
    enum : uint32_t { kProperty, kMethod, kSend };
    std::vector<std::tuple<uint32_t, uint32_t, int, uint32_t>> uses;  // id, kind, script, ordinal
    for (const auto& script : scripts) {
      // Named apart: lambdas below take them, which structured bindings cannot be for every compiler.
      const int n = script.first;
      const auto& facts = script.second;
      for (uint32_t k = 0; k < facts->decls.size(); ++k)
        facts->decls[k].ForEachSelector([&](sv selector, bool isMethod) {
          if (const std::optional<uint32_t> id = names.selectors.Find(selector))
            uses.emplace_back(*id, isMethod ? kMethod : kProperty, n, k);
        });
      ForEachLine(facts->sends, [&](sv selector, size_t) {
        if (const std::optional<uint32_t> id = names.selectors.Find(selector)) uses.emplace_back(*id, kSend, n, 0);
      });
    }
    std::stable_sort(uses.begin(), uses.end(), [](const auto& a, const auto& b) {
      return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    files.Make("sel.html", [&](TOutputSink& sink) {
      TStream page(pageText, sink);
      std::string& out = page.out;
      BeginPage(out, "Selectors");
      out.append("<main><h1>Selectors</h1>\n<dl>\n");
      for (const auto& [name, id] : names.selectors.Sorted()) {
        out.append("<dt id=s" + std::to_string(id) + ">");
        AppendHtml(out, name);
        out.append("</dt>");
        const auto [first, last] = entriesOf(uses, id);
        for (auto it = first; it != last;) {
          const uint32_t kind = std::get<1>(*it);
          out.append(kind == kProperty ? "<dd>Property of: " : kind == kMethod ? "<dd>Method of: " : "<dd>Sent by: ");
          for (bool firstOne = true; it != last && std::get<1>(*it) == kind; ++it, firstOne = false) {
            const int script = std::get<2>(*it);
            if (kind == kSend) {
              if (!firstOne) out.append(" ");
              AppendScriptLink(out, script);
            } else {
              if (!firstOne) out.append(", ");
              const uint32_t k = std::get<3>(*it);
              AppendDeclLink(out, script, k, index.Script(script)->decls[k].name);
            }
          }
          out.append("</dd>");
        }
        out.append("\n");
        page.Check();
      }
      out.append("</dl></main>\n");
      EndPage(out);
      return page.Finish();
    });
  }

  // Kernel functions and the routines that call them.
  files.Make("kern.html", [&](TOutputSink& sink) {
    TStream page(pageText, sink);
    std::string& out = page.out;
    BeginPage(out, "Kernel functions");
    out.append("<main><h1>Kernel functions</h1>\n<dl>\n");
    for (const auto& [name, id] : names.kernels.Sorted()) {
      const auto [first, last] = entriesOf(kernelCalls, id);
      if (first == last) continue;
      out.append("<dt id=k" + std::to_string(id) + ">");
      AppendHtml(out, name);
      out.append("</dt><dd>");
      for (auto it = first; it != last; ++it) {
        if (it != first) out.append(", ");
        AppendRoutineLink(out, std::get<1>(*it), std::get<2>(*it));
        if (std::get<3>(*it) > 1) out.append(" <small>×" + std::to_string(std::get<3>(*it)) + "</small>");
        page.Check();
      }
      out.append("</dd>\n");
    }
    out.append("</dl></main>\n");
    EndPage(out);
    return page.Finish();
  });

  // Global variables: script 0's variables, with the scripts that read or write each.
  files.Make("glob.html", [&](TOutputSink& sink) {
    TStream page(pageText, sink);
    std::string& out = page.out;
    BeginPage(out, "Global variables");
    out.append("<main><h1>Global variables</h1>\n<table><thead><tr><th>Variable<th>Read by<th>Written by</thead><tbody>\n");
    for (const uint32_t g : globals) {
      const std::string name = "global_" + Hex4(g);
      out.append("<tr id=g" + Hex4(g) + "><td>");
      if (script0 && script0->Has(mkLocal, g)) Link(out, "000.html#local_" + Hex4(g), name);
      else out.append(name);
      const auto [first, last] = entriesOf(globalUses, g);
      for (const uint32_t bit : {1u, 2u}) {
        out.append("<td>");
        bool any = false;
        for (auto it = first; it != last; ++it) {
          if (!(std::get<2>(*it) & bit)) continue;
          if (any) out.append(", ");
          AppendRoutineLink(out, std::get<1>(*it), std::get<3>(*it));
          any = true;
          page.Check();
        }
      }
      out.append("\n");
    }
    out.append("</tbody></table></main>\n");
    EndPage(out);
    return page.Finish();
  });
}

}  // namespace vl::site
