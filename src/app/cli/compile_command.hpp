#pragma once
// vesperline compile GAME_DIR SOURCE... [-o OUTPUT_DIR]: source files to patch files.
#include <cstdio>

namespace vl {

inline constexpr int kExitSourceErrors = 65;  // a source file has errors: nothing of it written

// `argv[0]` is "compile". Exit codes as for a run, and kExitSourceErrors.
int RunCompileCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace vl
