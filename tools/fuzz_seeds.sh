#!/usr/bin/env bash
# Copies a fuzz target's kept inputs into a folder: its corpus folder (tests/fuzz/corpus_<name>),
# the image fixtures for the image targets, the saved game for the save target and the sample
# game's description for the description reader. tools/fuzz.sh starts its runs from them (and from
# what the target writes itself, VANTOR_FUZZ_WRITE_SEEDS); tools/fuzz_replay.sh runs them all.
#   tools/fuzz_seeds.sh <target> <folder>
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: tools/fuzz_seeds.sh <fuzz_target> <folder>}
out=${2:?usage: tools/fuzz_seeds.sh <fuzz_target> <folder>}
mkdir -p "$out"
name=${target#fuzz_}
if [ -d "tests/fuzz/corpus_$name" ]; then cp tests/fuzz/corpus_"$name"/* "$out"/; fi
case $target in
fuzz_image_*) cp tests/data/images/*.png tests/data/images/*.jpg tests/data/images/*.gif tests/fuzz/corpus_image/* "$out"/ ;;
fuzz_game_save) cp tests/data/gamesave/*.sav "$out"/ ;;
fuzz_script_pack) cp samples/brickfall/game.txt "$out"/brickfall.txt ;;
esac
