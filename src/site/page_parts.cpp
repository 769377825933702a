#include "site/page_parts.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vl::site {
namespace {

// The navigation and search box; `root` leads from the page's folder to the site's.
void AppendNav(std::string& out, std::string_view root) {
  out.append("<header><nav>");
  for (const auto& [href, text] : {std::pair<const char*, const char*>{"index.html", "Game"}, {"classes.html", "Classes"},
                                   {"sel.html", "Selectors"}, {"kern.html", "Kernel functions"},
                                   {"glob.html", "Globals"}, {"map.html", "Map"}}) {
    if (href[0] != 'i') out.push_back(' ');
    out.append("<a href=").append(root).append(href).append(">").append(text).append("</a>");
  }
  out.append("</nav><div class=search><input id=search type=search placeholder=\"Search (press /)\" "
             "autocomplete=off aria-label=Search><ol id=hits></ol></div></header>\n");
}

}  // namespace

std::string Hex4(uint32_t v) {
  std::string out;
  AppendHex4(out, v);
  return out;
}
std::string Num3(int n) {
  std::string out;
  AppendNum3(out, n);
  return out;
}
std::string PageOf(int script) {
  std::string out;
  AppendPage(out, script);
  return out;
}
std::string AnchorId(TMarkKind kind, uint32_t value) {
  std::string out;
  AppendAnchorId(out, kind, value);
  return out;
}

const char* PutPiece(TPageOut& out, const char* from, const char* to, const char* escaped, const char* end,
                     const char* readable, size_t after) {
  if (to <= escaped) {
    while (from < to) {
      const auto n = std::min(static_cast<size_t>(to - from), kPiece);
      char* const at = out.Room(n);
      std::memcpy(at, from, n);
      out.Commit(at + n);
      from += n;
    }
  } else {
    out.Escaped(from, to, readable);
    escaped = FindEscaped(to, end);
  }
  out.Room(after);
  return escaped;
}

void BeginPage(std::string& out, std::string_view title, std::string_view root) {
  out.append("<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8><title>");
  AppendHtml(out, title);
  out.append("</title><meta name=viewport content=\"width=device-width\"><link rel=stylesheet href=")
      .append(root)
      .append("site.css><script src=")
      .append(root)
      .append("search-index.js defer></script><script src=")
      .append(root)
      .append("site.js defer></script></head><body");
  if (!root.empty()) out.append(" data-root=").append(root);
  out.append(">\n");
  AppendNav(out, root);
}
void EndPage(std::string& out) { out.append("</body></html>\n"); }

void Link(std::string& out, std::string_view href, std::string_view text) {
  out.append("<a href=").append(href).append(">");
  AppendHtml(out, text);
  out.append("</a>");
}

void AppendRoutineLink(std::string& out, int script, std::string_view routine, bool withScript) {
  out.append("<a href=");
  AppendPage(out, script);
  if (!routine.empty()) out.append("#").append(routine);
  out.push_back('>');
  if (withScript) AppendNum3(out, script);
  if (!routine.empty()) {
    if (withScript) out.push_back(' ');
    AppendHtml(out, routine);
  }
  out.append("</a>");
}

void AppendRoutineLink(std::string& out, int script, uint32_t routine) {
  // Made in a buffer of its own and appended at once: the index pages hold many thousands.
  char text[kRoutineLinkRoom];
  TCharOut at{text};
  AppendRoutineLink(at, script, routine);
  out.append(text, static_cast<size_t>(at.at - text));
}

void AppendRoutineLink(TCharOut& out, int script, uint32_t routine) {
  // Written through a place of its own, which stays in a register (the caller's may be changed
  // by any byte written, as far as the compiler knows).
  TCharOut at{out.at};
  at.append("<a href=");
  AppendPage(at, script);
  char* const id = at.at + 1;
  if (routine != kNoRoutine) {
    at.push_back('#');
    AppendAnchorId(at, static_cast<TMarkKind>(routine >> 16), routine & 0xFFFF);
  }
  const size_t idLength = static_cast<size_t>(at.at - id);
  at.push_back('>');
  AppendNum3(at, script);
  if (routine != kNoRoutine) {
    at.push_back(' ');
    at.append(id, idLength);
  }
  at.append("</a>");
  out.at = at.at;
}

// A link to the declaration of ordinal `k` in a script's page, showing `name`.
void AppendDeclLink(std::string& out, int script, uint32_t k, std::string_view name) {
  out.append("<a href=");
  AppendPage(out, script);
  out.append("#d");
  AppendNumber(out, k);
  out.push_back('>');
  AppendHtml(out, name);
  out.append("</a>");
}

// A link to a script's page, showing its number.
void AppendScriptLink(std::string& out, int script) {
  out.append("<a href=");
  AppendPage(out, script);
  out.push_back('>');
  AppendNum3(out, script);
  out.append("</a>");
}

}  // namespace vl::site
