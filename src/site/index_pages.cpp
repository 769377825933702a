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

// `items` in the order of `key`, those of one key in the order they came: counted, then put in
// place, two passes instead of a stable sort (keys are small numbers: a global's, an id).
template <typename T, typename Key>
std::vector<T> GroupedBy(std::vector<T> items, Key key) {
  size_t keys = 0;
  for (const T& item : items) keys = std::max<size_t>(keys, size_t{key(item)} + 1);
  std::vector<size_t> start(keys + 1, 0);
  for (const T& item : items) ++start[key(item) + 1];
  for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  std::vector<T> grouped(items.size());
  for (const T& item : items) grouped[start[key(item)]++] = item;
  return grouped;
}

// Links gathered in a buffer of their own and appended to a page's text some thousands of
// bytes at a time: the kernel and global pages hold many thousands of them.
class TLinkRun {
 public:
  explicit TLinkRun(TStream& page) : page_(page) {}
  // Room for `n` more bytes (at most kRoom), at the place returned.
  TCharOut& Room(size_t n) {
    if (static_cast<size_t>(text_ + kRoom - at_.at) < n) Flush();
    return at_;
  }
  // Everything gathered onto the page; before the page's own text goes on.
  void Flush() {
    page_.out.append(text_, static_cast<size_t>(at_.at - text_));
    at_.at = text_;
    page_.Check();
  }

 private:
  static constexpr size_t kRoom = 8192;
  TStream& page_;
  char text_[kRoom];
  TCharOut at_{text_};
};

}  // namespace

void WriteIndexPages(TSiteFiles& files, const TScripts& scripts, const TGameIndex& index, const TGameCounts& counts,
                     std::string_view generationLine, std::string_view vocabLinks, std::string& pageText) {
  const TSiteNames& names = index.names;
  // Globals: who reads and writes each (global, script, access, routine), in the order of the
  // globals, and of the scripts for each; script 0's variables are the game's globals, used or
  // not.
  struct TGlobalUse {
    uint32_t global;
    int script;
    uint32_t access, routine;
  };
  std::vector<TGlobalUse> globalUses;
  {
    std::vector<TGlobalUse> all;
    for (const auto& [n, facts] : scripts)
      for (const auto& [g, use] : facts->globals) all.push_back({g, n, use.first, use.second});
    globalUses = GroupedBy(std::move(all), [](const TGlobalUse& u) { return u.global; });
  }
  std::vector<uint32_t> globals;  // in order
  {
    std::vector<bool> seen(0x10000);
    for (const TGlobalUse& use : globalUses) seen[use.global] = true;
    if (const TListingFacts* s0 = index.Script(0))
      for (const uint32_t key : s0->anchors)
        if ((key >> 16) == mkLocal) seen[key & 0xFFFF] = true;
    for (uint32_t g = 0; g < seen.size(); ++g)
      if (seen[g]) globals.push_back(g);
  }
  const TListingFacts* script0 = index.Script(0);

  // The kernel functions called (kernel id, script, routine, count), by kernel, and in the order
  // of the scripts and their calls for each.
  struct TKernelUse {
    uint32_t kernel;
    int script;
    uint32_t routine, count;
  };
  std::vector<TKernelUse> kernelCalls;
  {
    std::vector<TKernelUse> all;
    for (const auto& [n, facts] : scripts)
      for (const TKernelCall& call : facts->kernelCalls)
        if (call.kernel < names.kernelIdOfNumber.size() && names.kernelIdOfNumber[call.kernel] != UINT32_MAX)
          all.push_back({names.kernelIdOfNumber[call.kernel], n, call.routine, call.count});
    kernelCalls = GroupedBy(std::move(all), [](const TKernelUse& c) { return c.kernel; });
  }
  size_t kernelsCalled = 0;
  for (size_t i = 0; i < kernelCalls.size(); ++i)
    if (i == 0 || kernelCalls[i].kernel != kernelCalls[i - 1].kernel) ++kernelsCalled;
  // The entries of `all` (grouped by `field`) for `id`.
  const auto entriesOf = [](const auto& all, uint32_t id, auto field) {
    return std::equal_range(all.begin(), all.end(), id, [&](const auto& a, const auto& b) {
      if constexpr (std::is_integral_v<std::decay_t<decltype(a)>>) return a < b.*field;
      else return a.*field < b;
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
               " selectors named, " + std::to_string(kernelsCalled) + " kernel functions called, " +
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
    struct TUse {
      uint32_t id, kind;
      int script;
      uint32_t ordinal;
    };
    std::vector<TUse> uses;
    for (const auto& script : scripts) {
      // Named apart: lambdas below take them, which structured bindings cannot be for every compiler.
      const int n = script.first;
      const auto& facts = script.second;
      for (uint32_t k = 0; k < facts->decls.size(); ++k)
        facts->decls[k].ForEachSelector([&](sv selector, bool isMethod) {
          if (const std::optional<uint32_t> id = names.selectors.Find(selector))
            uses.push_back({*id, isMethod ? kMethod : kProperty, n, k});
        });
      ForEachLine(facts->sends, [&](sv selector, size_t) {
        if (const std::optional<uint32_t> id = names.selectors.Find(selector)) uses.push_back({*id, kSend, n, 0});
      });
    }
    // By selector and kind, each in the order of the scripts.
    uses = GroupedBy(std::move(uses), [](const TUse& u) { return 3 * size_t{u.id} + u.kind; });
    files.Make("sel.html", [&](TOutputSink& sink) {
      TStream page(pageText, sink);
      std::string& out = page.out;
      BeginPage(out, "Selectors");
      out.append("<main><h1>Selectors</h1>\n<dl>\n");
      for (const auto& [name, id] : names.selectors.Sorted()) {
        out.append("<dt id=s" + std::to_string(id) + ">");
        AppendHtml(out, name);
        out.append("</dt>");
        const auto [first, last] = entriesOf(uses, id, &TUse::id);
        for (auto it = first; it != last;) {
          const uint32_t kind = it->kind;
          out.append(kind == kProperty ? "<dd>Property of: " : kind == kMethod ? "<dd>Method of: " : "<dd>Sent by: ");
          for (bool firstOne = true; it != last && it->kind == kind; ++it, firstOne = false) {
            const int script = it->script;
            if (kind == kSend) {
              if (!firstOne) out.append(" ");
              AppendScriptLink(out, script);
            } else {
              if (!firstOne) out.append(", ");
              const uint32_t k = it->ordinal;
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
      const auto [first, last] = entriesOf(kernelCalls, id, &TKernelUse::kernel);
      if (first == last) continue;
      out.append("<dt id=k" + std::to_string(id) + ">");
      AppendHtml(out, name);
      out.append("</dt><dd>");
      TLinkRun run(page);
      for (auto it = first; it != last; ++it) {
        TCharOut& at = run.Room(kRoutineLinkRoom + 64);
        if (it != first) at.append(", ");
        AppendRoutineLink(at, it->script, it->routine);
        if (it->count > 1) {
          at.append(" <small>×");
          AppendNumber(at, it->count);
          at.append("</small>");
        }
      }
      run.Flush();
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
      const auto [first, last] = entriesOf(globalUses, g, &TGlobalUse::global);
      for (const uint32_t bit : {1u, 2u}) {
        out.append("<td>");
        bool any = false;
        TLinkRun run(page);
        for (auto it = first; it != last; ++it) {
          if (!(it->access & bit)) continue;
          TCharOut& at = run.Room(kRoutineLinkRoom + 8);
          if (any) at.append(", ");
          AppendRoutineLink(at, it->script, it->routine);
          any = true;
        }
        run.Flush();
      }
      out.append("\n");
    }
    out.append("</tbody></table></main>\n");
    EndPage(out);
    return page.Finish();
  });
}

}  // namespace vl::site
