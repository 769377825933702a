#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
#   install-deps.sh [EXTRA_PACKAGE...]    (scripts/fuzz.sh adds clang and libFuzzer)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  ccache                # compiler cache: a rebuild reuses every unchanged compile
  help2man              # man pages made from each program's --help
  libcli11-dev          # command-line parsing
  libgtest-dev          # unit tests
  libbenchmark-dev      # benchmarks
  qt6-base-dev          # the window (Qt 6 Widgets) and its headless tests
  fonts-dejavu-core     # fonts for headless rendering of the window
  fonts-dejavu-extra    # the condensed face, closest to the window's narrow layout font
  chromium chromium-driver python3-selenium  # the HTML site's browser test (headless)
  libgraphviz-dev       # the HTML site's map, laid out by Graphviz's library (libgvc)
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
