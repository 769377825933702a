#!/usr/bin/env bash
# Compares the listings and messages of two builds: REV (a commit, branch or tag) and the
# work tree as it stands, uncommitted changes included. Both are built (release, command line
# only), then run over many generated games of widely varying structure (see
# testkit/varied_game.hpp), the sample game and, when present, the shared real game: with
# every generation and with one and two jobs. Every listing, the messages and the exit code
# of each run must be the same. Prints the differences and exits 1 when there are any.
#
#   scripts/compare-builds.sh REV [GAMES [FIRST_SEED]]     (default: 400 games from seed 1)
#
# GENERATIONS (default "auto early-sci0 sci0 sci1 sci11"; add sci2 for "2.000.000+") and JOBS (default "1 2") choose the
# runs; a REV that does not know a generation differs in every run of it. ARGS (default none)
# are options for both builds' runs: ARGS=--html compares the HTML sites as well, page by page.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
rev=${1:?usage: scripts/compare-builds.sh REV [GAMES [FIRST_SEED]]}
games=${2:-400}
first=${3:-1}
generations=${GENERATIONS:-auto early-sci0 sci0 sci1 sci11}
jobs=${JOBS:-1 2}
export ARGS="${ARGS:-}"

scripts/install-deps.sh >/dev/null
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

work=$root/build-compare
base_rev=$(git rev-parse --verify "$rev^{commit}")
base_src=$work/src-${base_rev:0:12}
rm -rf "$work/out" "$work/games" "$base_src"
mkdir -p "$base_src" "$work/out" "$work/games"
git archive "$base_rev" | tar -x -C "$base_src"

build() {  # source folder, build folder, targets...
  local src=$1 dir=$2
  shift 2
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DVESPERLINE_GUI=OFF -DVESPERLINE_TESTS=OFF >/dev/null
  cmake --build "$dir" --target "$@" >/dev/null
}
echo "Building $rev (${base_rev:0:12}) and the work tree ..."
build "$base_src" "$work/base-${base_rev:0:12}" vesperline
build "$root" "$work/head" vesperline make_varied_games
base_bin=$work/base-${base_rev:0:12}/src/vesperline
head_bin=$work/head/src/vesperline

"$work/head/tools/make_varied_games" "$work/games" "$games" "$first"
ln -s "$root/samples/game" "$work/games/sample"
ln -s "$root/samples/game-sci11" "$work/games/sample-sci11"
# The SCI2 twin only when REV has it too: an older build reads no RESMAP.000.
[ -d "$base_src/samples/game-sci2" ] && ln -s "$root/samples/game-sci2" "$work/games/sample-sci2"
real=$root/../shared/games/betrayed-alliance-1/extracted
[ -d "$real" ] && ln -s "$real" "$work/games/real"

# One run: side, binary, game folder, generation, jobs. The listings go to their own folder;
# the messages and the exit code to a file beside them.
run_one() {
  local side=$1 bin=$2 game=$3 gen=$4 j=$5
  local out=$work/out/$side/$(basename "$game")/$gen-j$j
  mkdir -p "$out/listings"
  local code=0
  # shellcheck disable=SC2086 # ARGS holds whole options
  "$bin" $ARGS -g "$gen" -j "$j" -o "$out/listings" "$game" >"$out/stdout" 2>"$out/stderr" </dev/null || code=$?
  echo "$code" >"$out/exit-code"
  # Messages that name an output file name it under this run's own folder: the same file of
  # both sides is written as one.
  sed -i "s|$out/|OUT/|g" "$out/stdout" "$out/stderr"
}
export -f run_one
export work

for game in "$work"/games/*; do
  for gen in $generations; do
    for j in $jobs; do
      printf '%s\0%s\0%s\0%s\0%s\0' base "$base_bin" "$game" "$gen" "$j"
      printf '%s\0%s\0%s\0%s\0%s\0' head "$head_bin" "$game" "$gen" "$j"
    done
  done
done | xargs -0 -n 5 -P "$(nproc)" bash -c 'run_one "$@"' _

runs=$(find "$work/out/head" -name exit-code | wc -l)
listings=$(find "$work/out/head" -path '*/listings/*' -type f | wc -l)
if diff -r "$work/out/base" "$work/out/head" >"$work/differences.txt"; then
  echo "Same listings, messages and exit codes: $runs runs, $listings files (games: $games generated from seed $first, both samples, the real game when present)."
else
  echo "The builds differ ($runs runs); first differences (all in $work/differences.txt):"
  head -n 60 "$work/differences.txt"
  exit 1
fi
