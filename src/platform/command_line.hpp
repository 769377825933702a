#pragma once
// The process's command line and standard error stream, as a command-line front end needs
// them on every platform.
#include <string>
#include <vector>

namespace vl::platform {

// The program's arguments as UTF-8 texts, argv[0] first. On Windows they are read from the
// wide-character command line, since argv holds them in the ANSI code page, which cannot
// spell every folder name; elsewhere they are argv as it stands.
std::vector<std::string> Utf8Arguments(int argc, const char* const* argv);

// Readies standard error for UTF-8 messages and the progress line's control sequences (on a
// Windows console: its UTF-8 code page and terminal sequences). True when standard error is
// a terminal.
bool PrepareStandardError();

}  // namespace vl::platform
