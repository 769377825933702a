#pragma once
// The command line: vesperline [options] GAME_DIR.
#include <cstdio>
#include <functional>

namespace vl {

class TRunState;

// Exit codes: 0 completed, and
inline constexpr int kExitFilesMissing = 1;       // a vocabulary file missing or unreadable
inline constexpr int kExitDirectoryMissing = 2;   // a folder does not exist
inline constexpr int kExitListingsNotWritten = 3; // some listings could not be written
inline constexpr int kExitUsage = 64;
inline constexpr int kExitInternal = 70;  // the run stopped on an unexpected error

// Parses the arguments and drives one run. Messages go to `err`, one per line; the status
// shows as a progress line only when `errIsTerminal`.
// `prepare`, when set, adjusts the run state before it is used (tests give it a source of
// their own).
int RunCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                   bool errIsTerminal, const std::function<void(TRunState&)>& prepare = {});

}  // namespace vl
