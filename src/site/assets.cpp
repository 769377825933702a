#include "site/assets.hpp"

namespace vl::site {

const char* const kSiteCss = R"css(:root {
  color-scheme: light dark;
  --bg: #fdfdfb; --fg: #1d1d1b; --muted: #6a6a66; --link: #0b57a4; --anchor: #7a2e8a;
  --bar: #eeeeea; --line: #d4d4ce; --hit: #e3ecf7; --target: #fff2a8;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #17181a; --fg: #dcdcd6; --muted: #9a9a94; --link: #7fb6f0; --anchor: #d7a2e4;
    --bar: #24262a; --line: #3a3d42; --hit: #2c3a4d; --target: #5a4d12;
  }
}
html { background: var(--bg); color: var(--fg); }
body { margin: 0; font: 15px/1.45 system-ui, sans-serif; }
header { position: sticky; top: 0; z-index: 1; display: flex; flex-wrap: wrap; gap: .4em 1.2em;
  align-items: center; padding: .45em 1em; background: var(--bar); border-bottom: 1px solid var(--line); }
nav a { margin-right: .9em; }
a { color: var(--link); text-decoration: none; }
a:hover { text-decoration: underline; }
.search { position: relative; margin-left: auto; }
#search { width: 22em; padding: .25em .5em; font: inherit; color: var(--fg); background: var(--bg);
  border: 1px solid var(--line); border-radius: 4px; }
#hits { position: absolute; right: 0; margin: 2px 0 0; padding: 0; list-style: none; min-width: 22em;
  max-height: 70vh; overflow: auto; background: var(--bg); border: 1px solid var(--line); }
#hits:empty { display: none; }
#hits li { padding: .15em .6em; white-space: pre; overflow: hidden; text-overflow: ellipsis; }
#hits li:first-child { background: var(--hit); }
small { color: var(--muted); }
main { padding: 0 1.2em 2em; }
pre#listing { margin: 0; padding: .8em 1.2em 3em; font: 13.5px/1.4 ui-monospace, "DejaVu Sans Mono", monospace;
  tab-size: 8; white-space: pre; }
pre#listing span[id] { color: var(--anchor); }
:target { background: var(--target); }
[id] { scroll-margin-top: 3.5em; }
table { border-collapse: collapse; }
th, td { text-align: left; vertical-align: top; padding: .2em .8em .2em 0; border-bottom: 1px solid var(--line); }
dt { font-weight: 600; margin-top: .6em; }
dd { margin-left: 1.5em; }
div.map { overflow: auto; margin: 1em 0; }
svg.map rect { fill: var(--bar); stroke: var(--line); }
svg.map a rect { stroke: var(--link); }
svg.map text { fill: var(--fg); font: 12px system-ui, sans-serif; }
svg.map a text { fill: var(--link); }
svg.map a:hover rect { fill: var(--hit); }
svg.map .way { fill: none; stroke: var(--muted); }
svg.map .head { fill: var(--muted); }
ul.tree, ul.tree ul { list-style: none; padding-left: 1.4em; border-left: 1px solid var(--line); }
)css";

const char* const kSiteJs = R"js((function () {
  "use strict";
  var box = document.getElementById("search");
  var hits = document.getElementById("hits");
  if (!box || !hits) return;
  var data = window.VL_SEARCH || [];
  var order = { script: 0, "class": 1, object: 2, procedure: 3, selector: 4, string: 5, source: 6 };
  var root = document.body.getAttribute("data-root") || "";
  var lower = data.map(function (e) { return e[0].toLowerCase(); });
  function show(text) {
    hits.textContent = "";
    var q = text.toLowerCase();
    if (!q) return;
    var found = [];
    for (var i = 0; i < data.length; i++) {
      var at = lower[i].indexOf(q);
      if (at < 0) continue;
      var rank = (lower[i] === q ? 0 : at === 0 ? 1 : 2) * 10 + (order[data[i][1]] || 0);
      found.push([rank, i]);
    }
    found.sort(function (a, b) { return a[0] - b[0] || a[1] - b[1]; });
    found.slice(0, 60).forEach(function (f) {
      var e = data[f[1]];
      var li = document.createElement("li");
      var a = document.createElement("a");
      a.href = root + e[2];
      a.textContent = e[0];
      var kind = document.createElement("small");
      kind.textContent = " " + e[1];
      li.appendChild(a);
      li.appendChild(kind);
      hits.appendChild(li);
    });
  }
  box.addEventListener("input", function () { show(box.value); });
  box.addEventListener("keydown", function (ev) {
    if (ev.key === "Enter") {
      var first = hits.querySelector("a");
      if (first) { ev.preventDefault(); window.location.href = first.href; }
    } else if (ev.key === "Escape") {
      box.value = ""; show(""); box.blur();
    }
  });
  document.addEventListener("keydown", function (ev) {
    if (ev.key === "/" && document.activeElement !== box) { ev.preventDefault(); box.focus(); box.select(); }
  });
})();
)js";

}  // namespace vl::site
