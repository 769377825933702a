// A page per script's source (src/NNN.html, beside the listings' pages in a folder of its
// own): its text is the source file the run wrote (src/NNN.sc) byte for byte, made from the
// bytes as they were written, and it leads to the script's listing page, which leads back.
#include <string>
#include <string_view>

#include "site/html_text.hpp"
#include "site/page_parts.hpp"
#include "site/pages.hpp"

namespace vl::site {

bool WriteSourcePage(TOutputSink& sink, int script, std::string_view text, bool listingPage) {
  thread_local std::string out;
  out.clear();
  BeginPage(out, "Source of script " + std::to_string(script), "../");
  out.append("<p class=source>");
  if (listingPage) {
    out.append("<a href=../");
    AppendPage(out, script);
    out.append(">Listing</a>");
  }
  out.append("</p>\n<pre id=listing>\n");
  AppendHtml(out, text);
  out.append("</pre>\n");
  EndPage(out);
  return sink.Write(out);
}

}  // namespace vl::site
