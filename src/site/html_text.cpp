#include "site/html_text.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace vl::site {
namespace {

// What each byte becomes in a page; empty for a byte written as it is.
struct TEntityTable {
  std::array<std::string_view, 256> text{};
  std::array<char, 256 * 2> utf8{};
  TEntityTable() {
    text['<'] = "&lt;";
    text['>'] = "&gt;";
    text['&'] = "&amp;";
    text['"'] = "&quot;";
    text['\''] = "&#39;";
    text['\r'] = "&#13;";
    text[0] = "&#x2400;";
    for (unsigned b = 0x80; b < 0x100; ++b) {
      utf8[2 * b] = static_cast<char>(0xC0 | (b >> 6));
      utf8[2 * b + 1] = static_cast<char>(0x80 | (b & 0x3F));
      text[b] = std::string_view(&utf8[2 * b], 2);
    }
  }
};
const TEntityTable kEntities;

// Where the first byte from `at` on that is not written as it is lies (`end` when none).
const char* FindSpecial(const char* at, const char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time.
  for (; end - at >= 16; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const unsigned mask = SpecialBytes(v);
    if (mask != 0) return at + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (at < end && kEntities.text[static_cast<uint8_t>(*at)].empty()) ++at;
  return at;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Where the processor has them, 32-byte compares look through the text twice as fast.
#define VL_WIDE_ESCAPE_SCAN 1

// SpecialBytes for 32 bytes.
__attribute__((target("avx2"))) inline unsigned WideSpecialBytes(__m256i v) {
  const __m256i hit = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(2)), _mm256_set1_epi8('>')),
                      _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(1)), _mm256_set1_epi8('\''))),
      _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')),
                      _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')),
                                      _mm256_cmpeq_epi8(v, _mm256_setzero_si256()))));
  return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(hit, v)));
}

__attribute__((target("avx2"))) const char* WideFindEscaped(const char* at, const char* end) {
  for (; end - at >= 64; at += 64) {
    const unsigned low = WideSpecialBytes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
    const unsigned high = WideSpecialBytes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)));
    if ((low | high) != 0) return low != 0 ? at + __builtin_ctz(low) : at + 32 + __builtin_ctz(high);
  }
  for (; at < end; at += 32) {
    unsigned mask = WideSpecialBytes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
    if (end - at < 32) mask &= (1u << (end - at)) - 1;
    if (mask != 0) return at + __builtin_ctz(mask);
  }
  return end;
}
#endif

}  // namespace

char* EscapeHtml(char* out, const char* from, const char* to, const char* readable) {
#if defined(__SSE2__)
  while (from < to && readable - from >= 16) {
    // Sixteen bytes are copied whatever they are; as many as are plain count.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    unsigned mask = SpecialBytes(v);
    const auto left = static_cast<size_t>(to - from);
    if (left < 16) mask &= (1u << left) - 1;
    if (mask == 0) {
      const size_t plain = left < 16 ? left : 16;
      out += plain;
      from += plain;
      continue;
    }
    const auto plain = static_cast<unsigned>(__builtin_ctz(mask));
    out += plain;
    from += plain;
    const std::string_view entity = kEntities.text[static_cast<uint8_t>(*from++)];
    std::memcpy(out, entity.data(), entity.size());
    out += entity.size();
  }
#endif
  (void)readable;
  for (; from < to; ++from) {
    const std::string_view entity = kEntities.text[static_cast<uint8_t>(*from)];
    if (entity.empty()) {
      *out++ = *from;
    } else {
      std::memcpy(out, entity.data(), entity.size());
      out += entity.size();
    }
  }
  return out;
}


const char* FindEscaped(const char* at, const char* end) {
#if defined(VL_WIDE_ESCAPE_SCAN)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return WideFindEscaped(at, end);
#endif
#if defined(__SSE2__)
  for (; end - at >= 32; at += 32) {
    const unsigned low = SpecialBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    const unsigned high = SpecialBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)));
    if ((low | high) != 0) return low != 0 ? at + __builtin_ctz(low) : at + 16 + __builtin_ctz(high);
  }
  for (; at < end; at += 16) {
    unsigned mask = SpecialBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    if (end - at < 16) mask &= (1u << (end - at)) - 1;
    if (mask != 0) return at + __builtin_ctz(mask);
  }
  return end;
#else
  return FindSpecial(at, end);
#endif
}

void AppendHtml(std::string& out, std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end) {
    const char* special = FindSpecial(at, end);
    out.append(at, static_cast<size_t>(special - at));
    if (special == end) break;
    out.append(kEntities.text[static_cast<uint8_t>(*special)]);
    at = special + 1;
  }
}

void AppendScriptString(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto isPlain = [](uint8_t b) {
    return b >= 0x20 && b < 0x7F && b != '<' && b != '>' && b != '&' && b != '"' && b != '\'' && b != '\\';
  };
  for (size_t i = 0; i < bytes.size();) {
    // A run of plain bytes goes on at once.
    size_t run = i;
    while (run < bytes.size() && isPlain(static_cast<uint8_t>(bytes[run]))) ++run;
    if (run != i) {
      out.append(bytes.data() + i, run - i);
      i = run;
      continue;
    }
    const auto b = static_cast<uint8_t>(bytes[i++]);
    const unsigned code = b == 0 ? 0x2400 : b;
    out.append("\\u");
    out.push_back(kHex[(code >> 12) & 15]);
    out.push_back(kHex[(code >> 8) & 15]);
    out.push_back(kHex[(code >> 4) & 15]);
    out.push_back(kHex[code & 15]);
  }
}

}  // namespace vl::site
