#include "testkit/html_page.hpp"

namespace vl::testkit {

std::string ListingBytesOf(const std::string& page) {
  const size_t open = page.find("<pre id=listing>\n");
  const size_t close = page.rfind("</pre>");
  if (open == std::string::npos || close == std::string::npos || close < open + 17) return "<no listing>";
  const std::string html = page.substr(open + 17, close - open - 17);
  std::string bytes;
  for (size_t i = 0; i < html.size(); ++i) {
    const auto c = static_cast<unsigned char>(html[i]);
    if (c == '<') {
      i = html.find('>', i);
      if (i == std::string::npos) return "<tag without its end>";
    } else if (c == '&') {
      const size_t end = html.find(';', i);
      if (end == std::string::npos) return "<reference without its end>";
      const std::string name = html.substr(i + 1, end - i - 1);
      i = end;
      if (name == "lt") bytes += '<';
      else if (name == "gt") bytes += '>';
      else if (name == "amp") bytes += '&';
      else if (name == "quot") bytes += '"';
      else if (name == "#39") bytes += '\'';
      else if (name == "#13") bytes += '\r';
      else if (name == "#x2400") bytes += '\0';
      else return "<unknown reference &" + name + ";>";
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < html.size()) {
      bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(html[++i]) & 0x3F));
    } else if (c >= 0x80) {
      return "<stray byte>";
    } else {
      bytes += static_cast<char>(c);
    }
  }
  return bytes;
}

}  // namespace vl::testkit
