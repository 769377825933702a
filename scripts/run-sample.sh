#!/usr/bin/env bash
# Installs what is missing, builds, and disassembles the bundled sample game into samples/out.
# It builds in build-release/, a folder of its own, so that it and scripts/test.sh (build/)
# never change each other's settings, whichever runs first; scripts/package.sh builds the
# package there with the same settings.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# ccache keeps every compile; with the checkout as its base folder a clone elsewhere on this
# machine (CI's) reuses them too.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESPERLINE_TESTS=OFF \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build-release --target vesperline
mkdir -p samples/out
build-release/src/vesperline -o samples/out samples/game
echo "Listings written to samples/out:"
ls samples/out
