#!/usr/bin/env bash
# Builds the Debian package build-release/vesperline_<version>_<arch>.deb with CPack, in the
# release build that scripts/run-sample.sh uses (the same settings, so neither undoes the
# other's). Installs what is missing first.
#   scripts/package.sh          build the package
#   scripts/package.sh --check  build it, then check it like a real package: lintian (no
#                               errors), desktop-file-validate, appstreamcli validate, then
#                               install it (apt-get), run the installed programs, man pages
#                               and completion, disassemble the sample game with it and
#                               compare the listings with tests/golden/expected, and purge
#                               it, leaving none of its files behind. The install and the
#                               purge change this machine: it needs root (or sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
check=no
case "${1:-}" in
  "") ;;
  --check) check=yes ;;
  *) echo "usage: scripts/package.sh [--check]" >&2; exit 64 ;;
esac

extra=(file)   # CPack looks at the programs with it before dpkg-shlibdeps
[ "$check" = yes ] && extra+=(lintian desktop-file-utils appstream man-db)
scripts/install-deps.sh "${extra[@]}"
# ccache keeps every compile; with the checkout as its base folder a clone elsewhere on this
# machine (CI's) reuses them too.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESPERLINE_TESTS=OFF \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
# Only what the package holds; cpack installs it, it does not build.
cmake --build build-release --target vesperline vesperline-gui vl_package_files
rm -f build-release/vesperline_*.deb
(cd build-release && cpack -G DEB >/dev/null)
debs=(build-release/vesperline_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package.sh: cpack made no package" >&2; exit 1; }
deb=${debs[0]}
echo "Package: $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends
[ "$check" = yes ] || exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
failures=0
fail() { echo "package.sh: FAILED: $*" >&2; failures=$((failures + 1)); }
step() { echo "== $*"; }

step "lintian"
# Errors fail the check; the warnings kept are explained in the README.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

step "desktop entry and AppStream metadata"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$unpacked"/usr/share/metainfo/*.metainfo.xml ||
  fail "appstreamcli validate"

step "install"
package=$(dpkg-deb --field "$deb" Package)
version=$(dpkg-deb --field "$deb" Version)
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y -qq --no-install-recommends "$root/$deb" >/dev/null
mapfile -t installed < <(dpkg-query -L "$package" | while read -r f; do [ -f "$f" ] && echo "$f"; done)

step "the installed programs"
PATH=/usr/bin:/bin
[ "$(command -v vesperline)" = /usr/bin/vesperline ] || fail "vesperline is not /usr/bin/vesperline"
line=$(vesperline --version) || fail "vesperline --version"
echo "$line"
[[ $line == "vesperline $version"* ]] || fail "vesperline --version says '$line', not $version"
line=$(vesperline-gui --version) || fail "vesperline-gui --version"
echo "$line"
[[ $line == "vesperline-gui $version"* ]] || fail "vesperline-gui --version says '$line'"
listings=$(mktemp -d)
trap 'rm -rf "$unpacked" "$listings"' EXIT
if vesperline -q -g sci0 -o "$listings" samples/game; then
  diff -r tests/golden/expected "$listings" >/dev/null ||
    fail "the installed vesperline lists the sample game otherwise than tests/golden/expected"
  echo "sample game: $(ls "$listings" | wc -l) listings, as expected"
else
  fail "the installed vesperline failed over samples/game"
fi
for program in vesperline vesperline-gui; do
  page=/usr/share/man/man1/$program.1.gz
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man -l $page"
  [ -z "$warnings" ] || fail "man warns about $page: $warnings"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q -- "--version" || fail "$page has no --version"
  completion=/usr/share/bash-completion/completions/$program
  bash -c "source $completion && complete -p $program" >/dev/null || fail "$completion"
done
echo "man pages and completions load"
desktop-file-validate /usr/share/applications/*vesperline*.desktop || fail "installed desktop entry"

step "purge"
$sudo apt-get purge -y -qq "$package" >/dev/null
dpkg-query -W "$package" >/dev/null 2>&1 && [ -n "$(dpkg-query -W -f='${Status}' "$package" | grep -v not-installed)" ] &&
  fail "$package is still installed"
left=0
for f in "${installed[@]}"; do [ -e "$f" ] && { echo "left behind: $f" >&2; left=1; }; done
[ -e "/usr/share/doc/$package" ] && { echo "left behind: /usr/share/doc/$package" >&2; left=1; }
[ "$left" -eq 0 ] || fail "files left behind after the purge"
echo "removed: none of its ${#installed[@]} files left"

if [ "$failures" -gt 0 ]; then
  echo "package.sh: $failures check(s) failed" >&2
  exit 1
fi
echo "package.sh: $deb passed every check"
