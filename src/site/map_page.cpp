// The map of the game (map.html): the rooms and the ways between them, as the scripts' code
// has them (room_ways.hpp). The drawing is laid out by Graphviz's library (dot), built in
// when the build finds it; the page draws it in SVG of its own making, each room a link to
// its script's page. The same ways are always listed in a table too, which is all the page
// has when the build has no Graphviz or the game has more rooms than a drawing can show.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "site/html_text.hpp"
#include "site/listing_facts.hpp"
#include "site/page_parts.hpp"
#include "site/pages.hpp"
#include "site/room_ways.hpp"

#ifdef VESPERLINE_HAVE_GRAPHVIZ
#include <dlfcn.h>
#include <graphviz/gvc.h>
#endif

namespace vl::site {
namespace {

// A drawing of more than this is not laid out: Graphviz's time grows fast with its size,
// and no reader follows such a drawing. The table still lists every way.
constexpr size_t kMostDrawnRooms = 600;
constexpr size_t kMostDrawnWays = 3000;

struct TRoom {
  int script = 0;
  std::string label;  // "NNN name", game text
  bool hasPage = false;
};

struct TDrawing {
  std::string svg;  // empty: not drawn
  std::string why;  // why not, when not
};

#ifdef VESPERLINE_HAVE_GRAPHVIZ
// Graphviz's messages go nowhere: the run says what it has to say itself.
int Quiet(char*) { return 0; }

// The width of a room's box, in inches: room for its label at about 7 points a character.
// Graphviz is given the box's size and no text at all, so no game text ever reaches it (it
// would read escapes in a label) and it needs no fonts (finding them costs more than the
// layout).
std::string BoxWidth(const std::string& label) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", (static_cast<double>(std::min<size_t>(label.size(), 200)) * 7 + 16) / 72);
  return text;
}

// As "%.1f" writes it, without printf's cost (a map has thousands).
void AppendCoordinate(std::string& out, double v) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 1);
  out.append(text, written.ptr);
}

// The words of one line of Graphviz's plain form, one at a time.
struct TWords {
  std::string_view rest;
  std::string_view Next() {
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return rest = {};
    const size_t end = rest.find(' ', start);
    const std::string_view word = rest.substr(start, end == std::string_view::npos ? rest.size() - start : end - start);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return word;
  }
  template <typename T>
  bool Read(T& to) {
    const std::string_view word = Next();
    const auto read = std::from_chars(word.data(), word.data() + word.size(), to);
    return !word.empty() && read.ec == std::errc() && read.ptr == word.data() + word.size();
  }
};

// Graphviz's library, loaded when a map is first drawn: linked in, its eight libraries would
// be loaded by every run of the program, which costs a plain run 1 % more instructions.
struct TGraphviz {
  decltype(&gvContextPlugins) context = nullptr;
  decltype(&agopen) open = nullptr;
  decltype(&agattr) attr = nullptr;
  decltype(&agnode) node = nullptr;
  decltype(&agset) set = nullptr;
  decltype(&agedge) edge = nullptr;
  decltype(&agclose) close = nullptr;
  decltype(&agseterrf) setErrorFunction = nullptr;
  decltype(&agseterr) setErrorLevel = nullptr;
  decltype(&gvLayout) layout = nullptr;
  decltype(&gvRenderData) render = nullptr;
  decltype(&gvFreeRenderData) freeRender = nullptr;
  decltype(&gvFreeLayout) freeLayout = nullptr;
  Agdesc_t* directed = nullptr;
  // The context, made once and kept for the process.
  GVC_t* gvc = nullptr;
};
template <typename F>
bool Find(void* library, const char* name, F& to) {
  to = reinterpret_cast<F>(::dlsym(library, name));
  return to != nullptr;
}
// A plugin library of Graphviz's, from the folder its own plugins are installed in (the
// folder "graphviz" beside libgvc), by the name of the table it describes itself with.
void* PluginTable(const std::string& folder, const char* file, const char* table) {
  void* plugin = ::dlopen((folder + file).c_str(), RTLD_NOW | RTLD_LOCAL);
  return plugin ? ::dlsym(plugin, table) : nullptr;
}
// Null when the library cannot be loaded (or lacks a function).
const TGraphviz* Graphviz() {
  static const TGraphviz* const loaded = [] () -> const TGraphviz* {
    void* library = ::dlopen("libgvc.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) library = ::dlopen("libgvc.so", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static TGraphviz g;
    void* directed = ::dlsym(library, "Agdirected");
    g.directed = static_cast<Agdesc_t*>(directed);
    const bool all = Find(library, "gvContextPlugins", g.context) && Find(library, "agopen", g.open) &&
                     Find(library, "agattr", g.attr) && Find(library, "agnode", g.node) &&
                     Find(library, "agset", g.set) && Find(library, "agedge", g.edge) &&
                     Find(library, "agclose", g.close) && Find(library, "agseterrf", g.setErrorFunction) &&
                     Find(library, "agseterr", g.setErrorLevel) && Find(library, "gvLayout", g.layout) &&
                     Find(library, "gvRenderData", g.render) && Find(library, "gvFreeRenderData", g.freeRender) &&
                     Find(library, "gvFreeLayout", g.freeLayout) && g.directed;
    if (!all) return nullptr;
    // Only the two plugins the map needs: dot's layout and the core's "plain" form. A context
    // made by gvContext reads the whole plugin list and loads the text-layout plugin (Pango,
    // Cairo, fontconfig and their libraries), which costs more than the layout itself and
    // measures no text here (the boxes are given their size).
    Dl_info where{};
    if (!::dladdr(reinterpret_cast<void*>(g.layout), &where) || !where.dli_fname) return nullptr;
    std::string folder(where.dli_fname);
    folder.erase(folder.find_last_of('/') + 1);
    folder.append("graphviz/");
    void* const dot = PluginTable(folder, "libgvplugin_dot_layout.so.6", "gvplugin_dot_layout_LTX_library");
    void* const core = PluginTable(folder, "libgvplugin_core.so.6", "gvplugin_core_LTX_library");
    if (!dot || !core) return nullptr;
    static const lt_symlist_t builtins[] = {{"gvplugin_dot_layout_LTX_library", dot},
                                            {"gvplugin_core_LTX_library", core},
                                            {nullptr, nullptr}};
    g.setErrorFunction(Quiet);
    g.setErrorLevel(AGMAX);
    g.gvc = g.context(builtins, 0);
    return g.gvc ? &g : nullptr;
  }();
  return loaded;
}
// Graphviz keeps global state: one drawing at a time.
std::mutex drawingLock;

TDrawing Draw(const std::vector<TRoom>& rooms, const std::vector<std::pair<int, int>>& ways) {
  TDrawing d;
  const std::lock_guard<std::mutex> lock(drawingLock);
  const TGraphviz* gv = Graphviz();
  if (!gv) {
    d.why = "Graphviz's library (libgvc) could not be loaded to draw the map with.";
    return d;
  }
  GVC_t* const gvc = gv->gvc;
  Agraph_t* g = gv->open(const_cast<char*>("map"), *gv->directed, nullptr);
  gv->attr(g, AGRAPH, const_cast<char*>("nodesep"), const_cast<char*>("0.25"));
  gv->attr(g, AGRAPH, const_cast<char*>("ranksep"), const_cast<char*>("0.45"));
  gv->attr(g, AGNODE, const_cast<char*>("shape"), const_cast<char*>("box"));
  gv->attr(g, AGNODE, const_cast<char*>("fixedsize"), const_cast<char*>("true"));
  gv->attr(g, AGNODE, const_cast<char*>("height"), const_cast<char*>("0.3"));
  gv->attr(g, AGNODE, const_cast<char*>("width"), const_cast<char*>("0.75"));
  gv->attr(g, AGNODE, const_cast<char*>("label"), const_cast<char*>(""));
  std::map<int, Agnode_t*> nodes;
  for (const TRoom& room : rooms) {
    // Appended, not "r" + …: GCC 12's -Wrestrict misreads that operator+ in release builds.
    std::string name(1, 'r');
    name += std::to_string(room.script);
    Agnode_t* n = gv->node(g, const_cast<char*>(name.c_str()), 1);
    const std::string width = BoxWidth(room.label);
    gv->set(n, const_cast<char*>("width"), const_cast<char*>(width.c_str()));
    nodes[room.script] = n;
  }
  for (const auto& [from, to] : ways) gv->edge(g, nodes[from], nodes[to], nullptr, 1);

  char* plain = nullptr;
  unsigned length = 0;
  if (gv->layout(gvc, g, "dot") != 0 || gv->render(gvc, g, "plain", &plain, &length) != 0 || !plain) {
    d.why = "Graphviz could not lay the drawing out.";
    if (plain) gv->freeRender(plain);
    gv->freeLayout(gvc, g);
    gv->close(g);
    return d;
  }
  const std::string text(plain, length);
  gv->freeRender(plain);
  gv->freeLayout(gvc, g);
  gv->close(g);

  // Graphviz's plain form: "graph scale width height", "node name x y w h ...", "edge tail
  // head n x1 y1 ... xn yn ...", "stop"; inches, y upwards.
  std::map<int, const TRoom*> byScript;
  for (const TRoom& room : rooms) byScript[room.script] = &room;
  std::string_view lines(text);
  double width = 0, height = 0;
  std::string shapes, paths;
  const auto X = [](double x) { return x * 72 + 4; };
  const auto Y = [&](double y) { return (height - y) * 72 + 4; };
  while (!lines.empty()) {
    const size_t end = lines.find('\n');
    TWords words{lines.substr(0, end)};
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    const std::string_view kind = words.Next();
    if (kind == "graph") {
      double scale;
      if (!(words.Read(scale) && words.Read(width) && words.Read(height))) width = height = 0;
    } else if (kind == "node") {
      const std::string_view name = words.Next();
      double x, y, w, h;
      int script = 0;
      if (!(words.Read(x) && words.Read(y) && words.Read(w) && words.Read(h)) || name.size() < 2 ||
          std::from_chars(name.data() + 1, name.data() + name.size(), script).ec != std::errc())
        continue;
      const auto it = byScript.find(script);
      if (it == byScript.end()) continue;
      const TRoom& room = *it->second;
      std::string& out = shapes;
      if (room.hasPage) {
        out.append("<a href=");
        AppendPage(out, room.script);
        out.append(">");
      }
      out.append("<rect x=");
      AppendCoordinate(out, X(x - w / 2));
      out.append(" y=");
      AppendCoordinate(out, Y(y + h / 2));
      out.append(" width=");
      AppendCoordinate(out, w * 72);
      out.append(" height=");
      AppendCoordinate(out, h * 72);
      out.append(" rx=4></rect><text x=");
      AppendCoordinate(out, X(x));
      out.append(" y=");
      AppendCoordinate(out, Y(y) + 4);
      out.append(" text-anchor=middle>");
      AppendHtml(out, room.label);
      out.append("</text>");
      if (room.hasPage) out.append("</a>");
      out.append("\n");
    } else if (kind == "edge") {
      words.Next();  // the tail's name
      words.Next();  // the head's
      size_t n = 0;
      if (!words.Read(n) || n < 2 || n > 4096) continue;
      std::vector<std::pair<double, double>> points(n);
      bool ok = true;
      for (auto& p : points) ok = ok && words.Read(p.first) && words.Read(p.second);
      if (!ok) continue;
      paths.append("<path class=way d=\"M");
      for (size_t i = 0; i < n; ++i) {
        if (i == 1) paths.append(" C");
        paths.push_back(' ');
        AppendCoordinate(paths, X(points[i].first));
        paths.push_back(' ');
        AppendCoordinate(paths, Y(points[i].second));
      }
      paths.append("\"></path>");
      // The arrow's head: from the spline's end on, along its last stretch.
      const double ex = X(points[n - 1].first), ey = Y(points[n - 1].second);
      double dx = ex - X(points[n - 2].first), dy = ey - Y(points[n - 2].second);
      const double len = std::max(1e-6, std::sqrt(dx * dx + dy * dy));
      dx /= len;
      dy /= len;
      const double tx = ex + dx * 7, ty = ey + dy * 7;
      paths.append("<polygon class=head points=\"");
      for (const auto& [px, py] : {std::pair<double, double>{tx, ty}, {ex - dy * 3.5, ey + dx * 3.5}, {ex + dy * 3.5, ey - dx * 3.5}}) {
        AppendCoordinate(paths, px);
        paths.push_back(',');
        AppendCoordinate(paths, py);
        paths.push_back(' ');
      }
      paths.back() = '"';
      paths.append("></polygon>\n");
    }
  }
  if (width <= 0 || height <= 0) {
    d.why = "Graphviz could not lay the drawing out.";
    return d;
  }
  d.svg.append("<svg class=map viewbox=\"0 0 ");
  AppendCoordinate(d.svg, width * 72 + 8);
  d.svg.push_back(' ');
  AppendCoordinate(d.svg, height * 72 + 8);
  d.svg.append("\" width=");
  AppendCoordinate(d.svg, width * 72 + 8);
  d.svg.append(" height=");
  AppendCoordinate(d.svg, height * 72 + 8);
  d.svg.append(" role=img aria-label=Map>\n");
  d.svg.append(paths).append(shapes).append("</svg>\n");
  return d;
}
#else
TDrawing Draw(const std::vector<TRoom>&, const std::vector<std::pair<int, int>>&) {
  return {{}, "This build has no Graphviz to draw the map with."};
}
#endif

void AppendRoom(std::string& out, const TRoom& room) {
  if (room.hasPage) {
    out.append("<a href=");
    AppendPage(out, room.script);
    out.append(">");
  }
  AppendHtml(out, room.label);
  if (room.hasPage) out.append("</a>");
}

}  // namespace

void WriteMapPage(TSiteFiles& files, const std::map<int, TRoomWays>& found, const TScripts& scripts,
                  std::string& out) {
  // The rooms: every script that has a way out or is the end of one.
  std::vector<std::pair<int, int>> ways;
  std::set<int> ends;
  for (const auto& [n, w] : found)
    for (const uint16_t target : w.targets) {
      ways.emplace_back(n, target);
      ends.insert(n);
      ends.insert(target);
    }
  std::map<int, TRoom> rooms;
  for (const int n : ends) {
    TRoom& room = rooms[n];
    room.script = n;
    room.label = Num3(n);
    const auto it = found.find(n);
    if (it != found.end() && it->second.roomName) room.label.append(" ").append(*it->second.roomName);
    room.hasPage = scripts.count(n) != 0;
  }
  std::vector<TRoom> list;
  for (const auto& [n, room] : rooms) list.push_back(room);

  TDrawing drawing;
  if (ways.empty()) drawing.why = "No script sends newRoom: with a constant room number.";
  else if (list.size() > kMostDrawnRooms || ways.size() > kMostDrawnWays)
    drawing.why = "The drawing is left out: " + std::to_string(list.size()) + " rooms and " +
                  std::to_string(ways.size()) + " ways are more than a drawing can show (" +
                  std::to_string(kMostDrawnRooms) + " rooms, " + std::to_string(kMostDrawnWays) + " ways).";
  else drawing = Draw(list, ways);

  out.clear();
  BeginPage(out, "Map");
  out.append("<main><h1>Map</h1>\n<p>");
  out.append(std::to_string(list.size()) + " rooms, " + std::to_string(ways.size()) +
             " ways: each a newRoom: sent with a constant room number. A room is named by the object its "
             "script exports first.</p>\n");
  if (!drawing.svg.empty()) out.append("<div class=map>\n").append(drawing.svg).append("</div>\n");
  else out.append("<p>").append(drawing.why).append("</p>\n");
  if (!ways.empty()) {
    out.append("<h2>Ways</h2>\n<table id=ways><thead><tr><th>From<th>To</thead><tbody>\n");
    for (const auto& [from, to] : ways) {
      out.append("<tr><td>");
      AppendRoom(out, rooms[from]);
      out.append("<td>");
      AppendRoom(out, rooms[to]);
      out.append("\n");
    }
    out.append("</tbody></table>\n");
  }
  out.append("</main>\n");
  EndPage(out);
  files.Put("map.html", out);
}

}  // namespace vl::site
