#!/usr/bin/env bash
# Every option that a program's --help lists is an entry of its man page's option list (a
# tag after ".TP"), and the page's header names the program's version.
#   man_page_test.sh PROGRAM MAN_PAGE [PROGRAM MAN_PAGE ...]
set -euo pipefail
failures=0
# Option names in text: -x and --long-name words, one a line.
options_in() { grep -oE -- '(^|[ ,])--?[A-Za-z][-A-Za-z0-9]*' | sed 's/^[ ,]//' | sort -u; }
# roff's escapes taken out of a line: \- to -, font changes and zero-width marks dropped.
plain() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\f\[[^]]*\]//g' -e 's/\\[,\/&]//g'; }

while [ $# -ge 2 ]; do
  program=$1 page=$2
  shift 2
  name=$(basename "$program")
  help=$("$program" --help)
  # The option column of the help: the lines that start with blanks and a dash.
  wanted=$(grep -E '^ +-' <<<"$help" | awk '{ print $1 }' | tr ',' '\n' | options_in)
  [ -n "$wanted" ] || { echo "FAIL: no options found in $name --help"; failures=$((failures + 1)); continue; }
  tags=$(awk 'after { print; after = 0 } /^\.TP/ { after = 1 }' "$page" | plain | options_in)
  missing=$(comm -23 <(echo "$wanted") <(echo "$tags"))
  if [ -n "$missing" ]; then
    echo "FAIL: $page has no entry for: ${missing//$'\n'/ }"
    failures=$((failures + 1))
  else
    echo "$name: $(wc -l <<<"$wanted") options, each in $(basename "$page")"
  fi
  version=$("$program" --version | awk '{ print $2 }')
  grep -q "^\.TH .*\"$name $version\"" "$page" ||
    { echo "FAIL: $page's header does not name $name $version"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] || { echo "$failures man page check(s) failed"; exit 1; }
