/*
 * Fetches the arguments as UTF-8 and readies standard error, with one set of bodies for Windows
 * and one for POSIX. The Windows side asks the system for the wide command line and converts each
 * argument; the POSIX side copies argv unchanged.
 */
#include "platform/command_line.hpp"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace vl::platform {

#if defined(_WIN32)

namespace {

std::string Utf8FromWide(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // 0 means the conversion failed and 1 means only the terminating zero; both give an empty
  // string, so later arguments keep their positions.
  if (size <= 1) return {};
  // The size counts the terminating zero: "abc" needs 4 bytes, then pop_back leaves 3.
  std::string utf8(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.pop_back();  // the terminating zero
  return utf8;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, const char* const* argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return args;
}

bool PrepareStandardError() {
  if (!_isatty(_fileno(stderr))) return false;
  ::SetConsoleOutputCP(CP_UTF8);
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // _isatty also accepts character devices that are not consoles, such as NUL; this call fails
  // there and the mode is left alone.
  if (::GetConsoleMode(handle, &mode))
    ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  return true;
}

#else

std::vector<std::string> Utf8Arguments(int argc, const char* const* argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool PrepareStandardError() { return ::isatty(::fileno(stderr)) != 0; }

#endif

}  // namespace vl::platform
