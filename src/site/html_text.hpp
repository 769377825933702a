#pragma once
// Listing bytes as the text of a page. Every byte is written so that it cannot start markup
// and so that the page's text gives the bytes back: '<', '>', '&' and both quotes become
// character references, a carriage return a numeric one (an HTML parser would turn a raw
// one into a line feed), NUL the visible U+2400 (HTML has no way to carry U+0000), and
// every byte from 0x80 up the character of the same number (U+0080 ... U+00FF) in UTF-8.
#include <string>

#include "base/compiler.hpp"
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vl::site {

// For text and for attribute values alike.
void AppendHtml(std::string& out, std::string_view bytes);
// The same into a buffer with room for kHtmlRoom(n) bytes: the bytes [from, to) written at
// `out`, returning the end of what was written. Bytes up to `readable` (at least `to`) may
// be read, and the whole room written, in passing.
constexpr size_t HtmlRoom(size_t n) { return n * 8 + 16; }
#if defined(__SSE2__)
// A bit for each of the 16 bytes of `v` that is not written as it is: from 0x80 up (the top
// bit), '<' and '>' (the two bytes that are '>' with bit 1 set), '&' and '\'' (the two that
// are '\'' with bit 0 set), '"', '\r' and NUL.
VL_ALWAYS_INLINE inline unsigned SpecialBytes(__m128i v) {
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>')),
                   _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8('\''))),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                   _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_setzero_si128()))));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(hit, v)));
}
#endif
// Copies the 16 bytes at `from` (all readable) to `out` and says whether the first n (at most
// 16) are all written as they are.
VL_ALWAYS_INLINE inline bool PlainRun(char* out, const char* from, size_t n) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
  const unsigned mask = SpecialBytes(v);
  return (mask & ((1u << n) - 1)) == 0;
#else
  std::memcpy(out, from, 16);
  for (size_t i = 0; i < n; ++i) {
    const auto b = static_cast<uint8_t>(from[i]);
    if (b >= 0x80 || b == '<' || b == '>' || b == '&' || b == '"' || b == '\'' || b == '\r' || b == 0) return false;
  }
  return true;
#endif
}
char* EscapeHtml(char* out, const char* from, const char* to, const char* readable);
// Where the first byte of [at, end) that is not written as it is lies (`end` when none); the 31
// bytes after `end` may be read in passing.
const char* FindEscaped(const char* at, const char* end);
// The contents of a JavaScript string literal in double quotes, every byte that is not a
// plain printable ASCII character (and '<', '>', '&', quotes, backslash) as \uXXXX, with
// the same byte-to-character mapping as the pages.
void AppendScriptString(std::string& out, std::string_view bytes);

}  // namespace vl::site
