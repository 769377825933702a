// A page per script's source (src/NNN.html, beside the listings' pages in a folder of its
// own): its text is the source file the run wrote (src/NNN.sc) byte for byte, and it leads to
// the script's listing page, which leads back.
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "site/game_index.hpp"
#include "site/html_text.hpp"
#include "site/page_parts.hpp"
#include "site/pages.hpp"

namespace vl::site {

void WriteSourcePages(TSiteFiles& files, const std::map<int, TWrittenFile>& sources, const TGameIndex& index,
                      std::string& out, std::pmr::vector<uint8_t>& bytes) {
  if (sources.empty()) return;
  const std::string folder = platform::JoinPath(files.folder, "src");
  if (!platform::MakeFolder(folder)) {
    files.run.ReportListingFailure("** Error: Unable to make folder " + folder + "!");
    files.ok = false;
    return;
  }
  for (const auto& [n, source] : sources) {
    if (!ReadWritten(files, source.path, source.written, bytes)) continue;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    out.clear();
    BeginPage(out, "Source of script " + std::to_string(n), "../");
    out.append("<p class=source>");
    if (index.Script(n)) {
      out.append("<a href=../");
      AppendPage(out, n);
      out.append(">Listing</a>");
    }
    out.append("</p>\n<pre id=listing>\n");
    AppendHtml(out, text);
    out.append("</pre>\n");
    EndPage(out);
    files.Put("src/" + PageOf(n), out);
  }
}

}  // namespace vl::site
