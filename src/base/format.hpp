#pragma once
// printf-style formatting into std::string. The listing formats are C format strings
// and must come out byte for byte, so we keep printf semantics rather than iostreams.
#include <string>
#include <string_view>

namespace vl {

#if defined(__GNUC__)
#define VL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VL_PRINTF(fmt, args)
#endif

std::string Format(const char* fmt, ...) VL_PRINTF(1, 2);

// `prefix`, then n in decimal with at least three digits ("%03u"), then `suffix`: the
// script and listing file names, made a thousand times a run.
// Inline, so that the lengths of the literal prefix and suffix are known where it is used.
inline std::string NumberedName(std::string_view prefix, unsigned n, std::string_view suffix) {
  char digits[16];
  size_t count = 0;
  do {
    digits[sizeof digits - ++count] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count < 3) digits[sizeof digits - ++count] = '0';
  std::string name;
  name.reserve(prefix.size() + count + suffix.size());
  name.append(prefix).append(digits + sizeof digits - count, count).append(suffix);
  return name;
}

}  // namespace vl
