#!/usr/bin/env bash
# Installs what is missing, builds the test preset (ASan + UBSan) and runs the whole suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vantor-ccache}"
# Hits across clones in other folders (CI builds a fresh clone).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake --preset test >/dev/null
# A first build takes a quarter of an hour: one line per 100 steps shows it moving, the whole log
# stays in build/test/build.log, and a failed build shows its last 40 lines.
log=build/test/build.log
echo "Building the test preset (log: $log)"
if ! cmake --build --preset test 2>&1 | tee "$log" |
  awk -F'[][/]' '/^\[[0-9]+\/[0-9]+\]/ && $2 > 0 && ($2 % 100 == 0 || $2 == $3) { printf "  %d of %d steps built\n", $2, $3; fflush() }'; then
  tail -n 40 "$log"
  exit 1
fi
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VANTOR_UNATTENDED=1
# The leak checker's record of dynamic thread-local blocks goes stale when a library that used them
# is unloaded (libzip's crypto back end, the GL loader) and its scan then faults at exit; the
# static TLS and the stacks are still scanned.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --preset test -j "$(nproc)"
# The GL device's tests once more with its driver-specific paths off (VANTOR_GL_GENERIC=1): the
# plain GL that every GPU driver gets, which the software renderer here would otherwise never run.
# One process for them all, so the device starts once: about half a minute.
echo "The GL device's tests with its driver-specific paths off"
VANTOR_GL_GENERIC=1 build/test/tests/vantor_tests --gtest_filter='GL*' --gtest_brief=1
