#!/usr/bin/env bash
# Installs what is missing, builds, and disassembles the bundled sample game into samples/out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESPERLINE_TESTS=OFF >/dev/null
cmake --build build --target vesperline
mkdir -p samples/out
build/src/vesperline -o samples/out samples/game
echo "Listings written to samples/out:"
ls samples/out
