#include <cstdio>

#include "app/cli/cli.hpp"

#if defined(_WIN32)
#include <io.h>
#define VL_ISATTY _isatty
#define VL_FILENO _fileno
#else
#include <unistd.h>
#define VL_ISATTY isatty
#define VL_FILENO fileno
#endif

int main(int argc, char** argv) {
  return vl::RunCommandLine(argc, argv, stdout, stderr, VL_ISATTY(VL_FILENO(stderr)) != 0);
}
