#pragma once
// printf-style formatting into std::string. The listing formats are C format strings
// and must come out byte for byte, so we keep printf semantics rather than iostreams.
#include <string>

namespace vl {

#if defined(__GNUC__)
#define VL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VL_PRINTF(fmt, args)
#endif

std::string Format(const char* fmt, ...) VL_PRINTF(1, 2);

// `prefix`, then n in decimal with at least three digits ("%03u"), then `suffix`: the
// script and listing file names, made a thousand times a run.
std::string NumberedName(const char* prefix, unsigned n, const char* suffix);

}  // namespace vl
