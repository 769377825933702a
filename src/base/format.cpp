/*
 * Formats into a stack buffer, allocating for a second pass only when the text does not fit.
 */
#include "base/format.hpp"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace vl {

std::string Format(const char* fmt, ...) {
  char small[256];
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // The first pass uses up args; the second needs this copy.
  va_copy(copy, args);
  const int needed = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  if (needed < 0) {
    va_end(copy);
    return {};
  }
  // 255 characters fit with the closing zero; 256 do not.
  if (static_cast<size_t>(needed) < sizeof small) {
    va_end(copy);
    return std::string(small, static_cast<size_t>(needed));
  }
  std::string out(static_cast<size_t>(needed) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, copy);
  va_end(copy);
  out.resize(static_cast<size_t>(needed));
  return out;
}


}  // namespace vl
