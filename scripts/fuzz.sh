#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan + UBSan) in build-fuzz/ and runs each for
# SECONDS (default 60), starting from its committed seed corpus in fuzz/corpus/<target>/.
# Targets are found by name (*_fuzzer) in the build folder, so new ones join by themselves.
# Exits non-zero when any target finds a crash, a leak, a timeout or a broken rule; the
# input that did it is left in build-fuzz/findings/<target>/.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/install-deps.sh clang libclang-rt-dev
# ccache keeps every compile; with the checkout as its base folder a clone elsewhere on this
# machine (CI's) reuses them too.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

# VESPERLINE_FUZZ_SANITIZERS=undefined trades AddressSanitizer for about three times the speed.
sanitizers="${VESPERLINE_FUZZ_SANITIZERS:-address,undefined}"
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DVESPERLINE_FUZZ=ON -DVESPERLINE_TESTS=OFF -DVESPERLINE_GUI=OFF -DVESPERLINE_PACKAGING=OFF \
  -DVL_FUZZ_SANITIZERS="$sanitizers" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,$sanitizers -fno-sanitize-recover=undefined" \
  >/dev/null
cmake --build "$build"

mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -name '*_fuzzer' -perm -u+x | sort)
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: no fuzz targets were built" >&2; exit 1; }

failed=()
for target in "${targets[@]}"; do
  name="$(basename "$target")"
  corpus="$build/corpus/$name"    # grows as the fuzzer learns; the committed seeds stay as they are
  findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds+=("fuzz/corpus/$name")
  echo "== $name: ${seconds}s"
  # A small quarantine and no fill of new blocks about double the rate of the whole-run targets.
  if ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16:max_malloc_fill_size=0 \
     LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp":print_suppressions=0 \
     UBSAN_OPTIONS=print_stacktrace=1 \
     "$target" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
       >"$build/$name.log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' \
      "$build/$name.log" | sed 's/^/   /'
  else
    echo "   FOUND A PROBLEM: see $build/$name.log and $findings/" >&2
    tail -n 30 "$build/$name.log" >&2
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: every target ran ${seconds}s clean"
