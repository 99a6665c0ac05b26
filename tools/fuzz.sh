#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz, clang) and runs one from fresh seeds with the options
# every run uses: leak detection on, a 2 GB memory limit and 10 s per input (for the script and
# byte-code targets 300 s and no leak detection, see below).
#   tools/fuzz.sh <target> [seconds] [more libFuzzer options]
# Findings (crash-*, leak-*, oom-*, timeout-*) land in build/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: tools/fuzz.sh <fuzz_target> [seconds] [libFuzzer options]}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vantor-ccache}" CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "$target" -j "${JOBS:-4}" | tail -n 3
root=$PWD/build/fuzz
corpus=$root/corpus/$target findings=$root/findings/$target
rm -rf "$corpus"
mkdir -p "$corpus" "$findings"
# Seeds: the target's kept inputs (tools/fuzz_seeds.sh) and whatever the target writes itself
# (VANTOR_FUZZ_WRITE_SEEDS).
tools/fuzz_seeds.sh "$target" "$corpus"
# An input of the script target may make a text at the 256 MiB bound in each of its three runs (two
# of byte code, the tree), and a byte-code input in each of its two: every byte a built-in looks at
# goes through the fuzz build's coverage hooks and address checks, so such an input takes tens of
# seconds of CPU and minutes on a loaded machine (string_repeat("a", 268374554) and its length:
# 42 s of CPU, 220 s at a load of 30 on 8 cores), a timeout at 60 s that was no fault. The step budget bounds
# everything else an input does, so a hang there is one past five minutes.
# Their runs leave leak detection off: an array that holds itself is never freed, by design (arrays
# are freed by their reference counts alone), and one a run drops is out of every harness's reach,
# so b[0] = b; b = 0 would stop each run as a leak. The replay of their kept inputs in the test
# preset looks for leaks (the cycles a run leaves reachable are cut, tests/fuzz/FuzzCycles.h).
leaks=1
case $target in
fuzz_bytecode | fuzz_script_compile) timeout=300 leaks=0 ;;
*) timeout=10 ;;
esac
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VANTOR_UNATTENDED=1
export ASAN_OPTIONS="detect_leaks=$leaks:intercept_tls_get_addr=0:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
VANTOR_FUZZ_WRITE_SEEDS="$corpus" "$root/tests/fuzz/$target" -runs=0 "$corpus" >/dev/null 2>&1 || true
cd "$findings"
exec "$root/tests/fuzz/$target" -rss_limit_mb=2048 -timeout="$timeout" -detect_leaks="$leaks" -max_total_time="$seconds" -print_final_stats=1 \
  "$@" "$corpus"
