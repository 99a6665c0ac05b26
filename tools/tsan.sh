#!/usr/bin/env bash
# ThreadSanitizer run of the audio streaming, sync group, MP3 music and HTTP worker tests in a build directory of its own (build/tsan).
# Suppressions (tools/tsan.supp) cover only uninstrumented system libraries. The wave-writer
# playback scenes are left out: they measure real-time output, which TSan's slowdown distorts.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOR_BENCH=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=thread -g -O1" -DCMAKE_CXX_FLAGS="-fsanitize=thread -g -O1" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build/tsan -j3 --target vantor_tests
export ALSOFT_DRIVERS=null
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp"
build/tsan/tests/vantor_tests --gtest_filter='AudioOgg*:AudioSync.*:AudioSyncMix.*:AudioVoices*:LegacySound*:LegacyBuiltins*:Mci.*:AudioSwitchedOff*:AudioGroups*:Http.*' "$@"
