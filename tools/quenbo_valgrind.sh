#!/usr/bin/env bash
# Runs the playthrough (the committed recording played back through the whole runner in-process,
# from the title to the end screen) under valgrind memcheck, on a build without the sanitizers
# (build/valgrind). Fails on any memory error or on memory definitely or indirectly lost at exit;
# the suppressions for system libraries are in tools/valgrind.supp, each with its reason.
# Takes several minutes. Usage: tools/quenbo_valgrind.sh [log file]
set -euo pipefail
cd "$(dirname "$0")/.."
log="${1:-build/valgrind/memcheck.log}"
command -v valgrind >/dev/null || { echo "needs valgrind" >&2; exit 1; }
cmake --preset test -B build/valgrind -DVANTOR_SANITIZE=OFF >/dev/null
cmake --build build/valgrind -j"${JOBS:-$(nproc)}" --target vantor_tests
# One renderer thread: valgrind runs the threads one at a time anyway. Mesa's shader disk cache is
# off so that every run compiles the same shaders and reports the same.
status=0
SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VANTOR_UNATTENDED=1 LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true \
  valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
  --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
  --suppressions=tools/valgrind.supp --num-callers=40 --log-file="$log" \
  build/valgrind/tests/vantor_tests --gtest_filter=Playthrough_.TitleThroughEveryCheckpointToTheEndScreen || status=$?
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost" "$log" || true
exit "$status"
