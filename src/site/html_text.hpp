#pragma once
// Listing bytes as the text of a page. Every byte is written so that it cannot start markup
// and so that the page's text gives the bytes back: '<', '>', '&' and both quotes become
// character references, a carriage return a numeric one (an HTML parser would turn a raw
// one into a line feed), NUL the visible U+2400 (HTML has no way to carry U+0000), and
// every byte from 0x80 up the character of the same number (U+0080 ... U+00FF) in UTF-8.
#include <string>
#include <string_view>

namespace vl::site {

// For text and for attribute values alike.
void AppendHtml(std::string& out, std::string_view bytes);
// The same into a buffer with room for kHtmlRoom(n) bytes: the bytes [from, to) written at
// `out`, returning the end of what was written. Bytes up to `readable` (at least `to`) may
// be read, and the whole room written, in passing.
constexpr size_t HtmlRoom(size_t n) { return n * 8 + 16; }
char* EscapeHtml(char* out, const char* from, const char* to, const char* readable);
// The contents of a JavaScript string literal in double quotes, every byte that is not a
// plain printable ASCII character (and '<', '>', '&', quotes, backslash) as \uXXXX, with
// the same byte-to-character mapping as the pages.
void AppendScriptString(std::string& out, std::string_view bytes);

}  // namespace vl::site
