#!/usr/bin/env bash
# Cross-builds the Windows command line (build-windows/src/vesperline.exe, one file that
# needs no DLLs) and the core tests with MinGW-w64, and runs the tests under wine.
# Installs what is missing first. The window is not built: Debian has no Qt for Windows.
#   scripts/build-windows.sh            build and test
#   scripts/build-windows.sh --no-test  build only
# Exits with 75 when the cross tools cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build-windows

packages=(
  cmake ninja-build
  ccache                       # compiler cache
  g++-mingw-w64-x86-64-posix   # the cross compiler, with std::thread support
  wine64                       # runs the Windows test programs
  libcli11-dev                 # command-line parsing (header-only)
  googletest                   # GoogleTest sources, built here for Windows
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Exit code 75 (and one line) when the tools cannot be had: CI then skips this build.
cannot_install() {
  echo "build-windows: cannot install the Windows cross tools (${missing[*]}); nothing built" >&2
  exit 75
}
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  command -v apt-get >/dev/null || cannot_install
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq || cannot_install
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" || cannot_install
fi

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || true)
[ -n "$wine" ] || { missing=(wine64); cannot_install; }

# ccache keeps every compile; with the checkout as its base folder a clone elsewhere on this
# machine (CI's) reuses them too.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

# -O2 rather than -O3: at -O3 the cross GCC 12 gives false -Wrestrict/-Warray-bounds
# warnings inside its own standard headers, which -Werror would turn into errors. "-s"
# leaves the symbols out of the .exe.
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS_RELEASE="-s" \
  -DVESPERLINE_GUI=OFF -DVESPERLINE_WERROR=ON \
  -DVESPERLINE_GTEST_SOURCE_DIR=/usr/src/googletest >/dev/null
cmake --build "$build"

[ "${1:-}" = "--no-test" ] && exit 0

# A wine prefix of the build's own, made once; no window, no debug chatter.
export WINEPREFIX="$root/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init >/dev/null 2>&1 || true
fi
# Wine now and then drops a test program that starts beside others ("recvmsg: Connection
# reset by peer"): a test that fails is run once more.
(cd "$build" && ctest --no-tests=error --output-on-failure --repeat until-pass:2 -j"$(nproc)")
echo "Windows program: $build/src/vesperline.exe"
