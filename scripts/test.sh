#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test: once in a
# normal build, once under AddressSanitizer + UndefinedBehaviorSanitizer and once (the core)
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
# ccache keeps every compile; with the checkout as its base folder a clone elsewhere on this
# machine (CI's) reuses them too.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

# Every setting the tests need is stated, so a build folder configured otherwise before is
# set right again; a build without tests fails the run instead of passing it empty.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERLINE_WERROR=ON \
  -DVESPERLINE_TESTS=ON -DVESPERLINE_SANITIZE=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build
(cd build && ctest --no-tests=error --output-on-failure -j"$(nproc)")
# The HTML site in a real browser: Chromium headless through chromedriver (Debian's Selenium,
# hence the system Python).
/usr/bin/python3 tests/site/browser_test.py build/src/vesperline samples/game build/site-browser Actor
# and over the shared real game, when it is there: its map has rooms to open.
real=../shared/games/betrayed-alliance-1/extracted
if [ -d "$real" ]; then
  /usr/bin/python3 tests/site/browser_test.py build/src/vesperline "$real" build/site-browser-real Rm
fi

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESPERLINE_WERROR=ON \
  -DVESPERLINE_TESTS=ON -DVESPERLINE_SANITIZE=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build-asan
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/../tests/lsan.supp":print_suppressions=0 ctest --no-tests=error --output-on-failure -j"$(nproc)")

# The run's worker threads under ThreadSanitizer (the core's tests; the window has none).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERLINE_WERROR=ON \
  -DVESPERLINE_TESTS=ON -DVESPERLINE_SANITIZE=OFF -DVESPERLINE_GUI=OFF -DVESPERLINE_TSAN=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build-tsan
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --no-tests=error --output-on-failure -j"$(nproc)")
