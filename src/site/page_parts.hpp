#pragma once
// The pieces every page of the site is made of: numbers and ids as the pages write them,
// the frame of a page (head, navigation, search box), links, and the buffer a long page
// goes to its file through a piece at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/compiler.hpp"
#include "base/text_writer.hpp"
#include "site/html_text.hpp"
#include "site/listing_facts.hpp"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vl::site {

// Bytes written through a pointer into room made beforehand, with the few calls of a string
// that the Append functions use.
struct TCharOut {
  char* at;
  void append(const char* text, size_t n) {
    // Short pieces, most of them: copied inline.
    writer_detail::CopyBytes(at, text, n);
    at += n;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  template <size_t N>
  void append(const char (&text)[N]) {
    append(text, N - 1);
  }
  void push_back(char c) { *at++ = c; }
};

template <typename Out>
VL_ALWAYS_INLINE inline void AppendHex4(Out& out, uint32_t v, const char* digits) {
  const char text[4] = {digits[(v >> 12) & 15], digits[(v >> 8) & 15], digits[(v >> 4) & 15], digits[v & 15]};
  out.append(text, 4);
}
// The two upper-case hex digits of every byte, for the ids most marks write.
struct THexPairs {
  char text[512];
  constexpr THexPairs() : text{} {
    for (int b = 0; b < 256; ++b) {
      text[2 * b] = "0123456789ABCDEF"[b >> 4];
      text[2 * b + 1] = "0123456789ABCDEF"[b & 15];
    }
  }
};
inline constexpr THexPairs kHexPairs{};
template <typename Out>
VL_ALWAYS_INLINE inline void AppendHex4(Out& out, uint32_t v) {
  char text[4];
  std::memcpy(text, kHexPairs.text + 2 * ((v >> 8) & 0xFF), 2);
  std::memcpy(text + 2, kHexPairs.text + 2 * (v & 0xFF), 2);
  out.append(text, 4);
}
std::string Hex4(uint32_t v);
// The three digits of every number below 1000, for the script numbers of links.
struct TNum3s {
  char text[3000];
  constexpr TNum3s() : text{} {
    for (int n = 0; n < 1000; ++n) {
      text[3 * n] = static_cast<char>('0' + n / 100);
      text[3 * n + 1] = static_cast<char>('0' + n / 10 % 10);
      text[3 * n + 2] = static_cast<char>('0' + n % 10);
    }
  }
};
inline constexpr TNum3s kNum3s{};
template <typename Out>
VL_ALWAYS_INLINE inline void AppendNum3(Out& out, int n) {
  if (n < 0 || n > 999) {
    out.append(std::to_string(n));
    return;
  }
  out.append(kNum3s.text + 3 * n, 3);
}
std::string Num3(int n);
template <typename Out>
VL_ALWAYS_INLINE inline void AppendPage(Out& out, int script) {
  AppendNum3(out, script);
  out.append(".html");
}
std::string PageOf(int script);
template <typename Out>
VL_ALWAYS_INLINE inline void AppendNumber(Out& out, uint32_t n) {
  char text[10];
  size_t at = sizeof text;
  do {
    text[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  // At most ten digits; said so, since some optimisers cannot see it through the copy's
  // long-piece branch and warn of a read past the buffer.
  const size_t length = sizeof text - at;
  if (length > sizeof text) __builtin_unreachable();
  out.append(text + at, length);
}

// A number's decimal digits, made once for the ids that many links write.
struct TIdDigits {
  char text[15] = {};
  uint8_t size = 0;
  TIdDigits() = default;
  explicit TIdDigits(uint32_t n) {
    TCharOut at{text};
    AppendNumber(at, n);
    size = static_cast<uint8_t>(at.at - text);
  }
};
template <typename Out>
VL_ALWAYS_INLINE inline void AppendDigits(Out& out, const TIdDigits& digits) {
  out.append(digits.text, digits.size);
}
// Into room made beforehand: all sixteen bytes are copied, as many as are digits count.
VL_ALWAYS_INLINE inline void AppendDigits(TCharOut& out, const TIdDigits& digits) {
  std::memcpy(out.at, &digits, sizeof digits);
  out.at += digits.size;
}

// The id a page gives a place.
template <typename Out>
VL_ALWAYS_INLINE inline void AppendAnchorId(Out& out, TMarkKind kind, uint32_t value) {
  switch (kind) {
    case mkLabel: out.append("code_"); break;
    case mkProc: out.append("proc_"); break;
    case mkMethod: out.append("method_"); break;
    case mkString: out.append("string_"); break;
    case mkSaid: out.append("said_"); AppendHex4(out, value, "0123456789abcdef"); return;
    case mkLocal: out.append("local_"); break;
    case mkLocals: out.append("locals"); return;
    case mkDecl: out.push_back('d'); AppendNumber(out, value); return;
    default: return;
  }
  AppendHex4(out, value);
}
std::string AnchorId(TMarkKind kind, uint32_t value);
// The id every page gives export N of its script ("public_XXXX", at the procedure), and class
// number N ("cN", at its declaration): ids another page can link to knowing only the numbers.
template <typename Out>
void AppendExportId(Out& out, uint32_t n) {
  out.append("public_");
  AppendHex4(out, n);
}
template <typename Out>
void AppendClassId(Out& out, uint32_t n) {
  out.push_back('c');
  AppendNumber(out, n);
}

// A page's head, navigation and search box; its end. `root` leads from a page in a folder of
// the site ("src/") back to the site's own ("../").
void BeginPage(std::string& out, std::string_view title, std::string_view root = {});
void EndPage(std::string& out);
// A link to `href` showing `text`.
void Link(std::string& out, std::string_view href, std::string_view text);
// A link to a routine of a script's page: "NNN routine" (or the routine alone) to
// NNN.html#routine; to the page itself when the routine has no id (before the first one).
void AppendRoutineLink(std::string& out, int script, std::string_view routine, bool withScript = true);
// The same for a routine as RoutineCode gives it (kNoRoutine: none), into room made beforehand
// (kRoutineLinkRoom bytes) or onto a string.
constexpr size_t kRoutineLinkRoom = 2 * 64;
void AppendRoutineLink(TCharOut& out, int script, uint32_t routine);
void AppendRoutineLink(std::string& out, int script, uint32_t routine);
// A link to the declaration of ordinal `k` in a script's page, showing `name`.
void AppendDeclLink(std::string& out, int script, uint32_t k, std::string_view name);
// A link to a script's page, showing its number.
void AppendScriptLink(std::string& out, int script);

// A long page goes to `sink` a piece at a time, whenever `out` holds kPiece bytes, so that one
// small buffer serves every page.
constexpr size_t kPiece = 1 << 16;
// Room for the longest tag a mark makes: "<a href=" and the longest href ("NNN.html#method_XXXX",
// or a ten-digit number) and ">".
constexpr size_t kTagRoom = 64;

// A page's bytes, gathered in one buffer that goes to the file whenever it is full.
class TPageOut {
 public:
  TPageOut(std::string& buffer, TOutputSink& sink) : buffer_(buffer), sink_(sink) {
    if (buffer_.size() < 2 * kPiece) buffer_.resize(2 * kPiece);
    at_ = buffer_.data();
    end_ = at_ + buffer_.size();
  }
  // Room for n bytes at the end, at At(); Commit says where what was written ends.
  VL_ALWAYS_INLINE char* Room(size_t n) {
    if (static_cast<size_t>(end_ - at_) < n) [[unlikely]]
      MakeRoom(n);
    return at_;
  }
  VL_ALWAYS_INLINE char* At() const { return at_; }
  VL_ALWAYS_INLINE char* End() const { return end_; }
  VL_ALWAYS_INLINE void Commit(char* end) { at_ = end; }
  void Put(std::string_view bytes) {
    char* at = Room(bytes.size());
    writer_detail::CopyBytes(at, bytes.data(), bytes.size());
    at_ = at + bytes.size();
  }
  // A few bytes into room made beforehand.
  template <size_t N>
  VL_ALWAYS_INLINE void PutReserved(const char (&bytes)[N]) {
    std::memcpy(at_, bytes, N - 1);
    at_ += N - 1;
  }
  // Listing bytes [from, to) as page text, escaped; bytes up to `readable` may be read in passing.
  void Escaped(const char* from, const char* to, const char* readable) {
    constexpr size_t kStep = 4096;
    while (from < to) {
      const char* stop = to - from > static_cast<ptrdiff_t>(kStep) ? from + kStep : to;
      at_ = EscapeHtml(Room(HtmlRoom(static_cast<size_t>(stop - from))), from, stop, readable);
      from = stop;
    }
  }
  bool Finish() {
    Flush();
    return ok_;
  }

 private:
  VL_NOINLINE void MakeRoom(size_t n) {
    Flush();
    if (n > buffer_.size()) buffer_.resize(n);
    at_ = buffer_.data();
    end_ = at_ + buffer_.size();
  }
  void Flush() {
    char* const begin = buffer_.data();
    if (at_ != begin) ok_ = sink_.Write(std::string_view(begin, static_cast<size_t>(at_ - begin))) && ok_;
    at_ = begin;
  }
  std::string& buffer_;
  TOutputSink& sink_;
  char* at_ = nullptr;   // where the next byte goes
  char* end_ = nullptr;  // of the buffer
  bool ok_ = true;
};

// The 32 bytes at `from` to `to`.
VL_ALWAYS_INLINE inline void Copy32(char* to, const char* from) {
#if defined(__SSE2__)
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), b);
#else
  std::memcpy(to, from, 32);
#endif
}

// A listing's text goes into its page piece after piece, in the order of the text, each piece
// starting where the one before ended. Where the next byte that is not written as it is lies
// (`escaped`, from FindEscaped) is looked for once, ahead of the pieces, so that a short piece
// before it is one copy of 32 bytes (Copy32); PutPiece writes any other piece at out.At() and
// returns where the next such byte lies. Bytes up to `readable` (at least 32 past `end`, the
// text's end) may be read in passing; room for `after` bytes is there afterwards.
const char* PutPiece(TPageOut& out, const char* from, const char* to, const char* escaped, const char* end,
                     const char* readable, size_t after);

}  // namespace vl::site
