#!/usr/bin/env bash
# The bash completion of vesperline, called as bash calls it (COMP_WORDS, COMP_CWORD): the
# values of -g, the option names, the numbers of -j, and folder names (blanks kept) for -o
# and the game folder.
#   completion_test.sh COMPLETION_FILE
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
function=$(complete -p vesperline | awk '{ for (i = 1; i < NF; i++) if ($i == "-F") print $(i + 1) }')
[ -n "$function" ] || { echo "no completion function for vesperline in $1"; exit 1; }

failures=0
# Completes the last word of a command line; the replies, one a line, sorted.
replies() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  "$function"
  if [ ${#COMPREPLY[@]} -gt 0 ]; then printf '%s\n' "${COMPREPLY[@]}" | sort; fi
}
expect() {  # expect DESCRIPTION ACTUAL EXPECTED
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s\n  got:      %s\n  expected: %s\n' "$1" "${2//$'\n'/ }" "${3//$'\n'/ }"
    failures=$((failures + 1))
  fi
}
has_all() {  # has_all DESCRIPTION ACTUAL WORD... : every WORD is among the replies
  local description=$1 actual=$2 word
  shift 2
  for word in "$@"; do
    grep -qxF -- "$word" <<<"$actual" || { echo "FAIL: $description: no '$word' in: ${actual//$'\n'/ }"; failures=$((failures + 1)); }
  done
}

generations=$(replies vesperline -g "")
has_all "-g " "$generations" auto early-sci0 sci0 sci1
expect "-g offers no option names" "$(grep -c -- '^-' <<<"$generations" || true)" 0
expect "--generation sc" "$(replies vesperline --generation sc | grep -v '^sci[0-9]*$' || true)" ""
has_all "--generation sc" "$(replies vesperline --generation sc)" sci0 sci1
expect "--ge" "$(replies vesperline --ge)" "--generation"
expect "-q --de after a flag" "$(replies vesperline -q --de)" "--detect"
has_all "-" "$(replies vesperline -)" -h --help -o --output -g --generation -j --jobs -q --quiet --detect --version

jobs=$(replies vesperline -j "")
expect "-j starts at 1" "$(head -n 1 <<<"$jobs")" 1
expect "-j offers numbers only" "$(grep -cv '^[0-9][0-9]*$' <<<"$jobs" || true)" 0

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/game one" "$scratch/games" && touch "$scratch/gamefile"
cd "$scratch"
expect "-o folders only, blanks kept" "$(replies vesperline -o "gam")" $'game one\ngames'
expect "game folder" "$(replies vesperline -g sci0 "game ")" "game one"
# The compile subcommand: offered as the first word, and file names after it.
has_all "first word" "$(replies vesperline "co")" compile
expect "after compile, files and folders" "$(replies vesperline compile games gamef)" "gamefile"

if [ "$failures" -gt 0 ]; then
  echo "$failures completion check(s) failed"
  exit 1
fi
echo "completion: every check passed"
