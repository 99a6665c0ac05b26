#!/usr/bin/env bash
# Runs every kept input of a fuzz target once (tools/fuzz_seeds.sh's, and the seeds the target
# writes itself) through the replay executable of the test preset (tests/fuzz/FuzzReplay.cpp),
# under its sanitizers: a ctest per target.
#   tools/fuzz_replay.sh <vantor_fuzz_replay> <target>
set -euo pipefail
replay=${1:?usage: tools/fuzz_replay.sh <vantor_fuzz_replay> <fuzz_target>}
target=${2:?usage: tools/fuzz_replay.sh <vantor_fuzz_replay> <fuzz_target>}
inputs=$(mktemp -d)
trap 'rm -rf "$inputs"' EXIT
"$(dirname "$0")/fuzz_seeds.sh" "$target" "$inputs"
VANTOR_FUZZ_WRITE_SEEDS="$inputs" "$replay" "$target" "$inputs"
