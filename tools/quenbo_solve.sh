#!/usr/bin/env bash
# Solves QUENBO's level: plays it headless and unpaced through the runner (the solver in
# tests/Game/PlaythroughSolver_test.cpp, built by the test preset), searching each shot's aim and
# power. Writes the shot list and the input recording of the run to the folder given (default
# build/test/solve): shots.txt, playthrough.rec.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/test/solve}"
mkdir -p "$out"
cmake --preset test >/dev/null
cmake --build --preset test -j"${JOBS:-4}" --target vantor_tests
# Children fork in the middle of a frame: audio stays off and the software renderer keeps to one
# thread, so that no other thread holds a lock the children would wait on.
VANTOR_QUENBO_SOLVE="$(realpath "$out")" SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=none LP_NUM_THREADS=0 mesa_glthread=false \
  VANTOR_UNATTENDED=1 ASAN_OPTIONS=detect_leaks=0 \
  build/test/tests/vantor_tests --gtest_filter=PlaythroughSolver.Solve
echo "wrote $out/shots.txt and $out/playthrough.rec"
