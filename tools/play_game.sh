#!/usr/bin/env bash
# Builds vantor and script_pack (release preset), packs a game description with script_pack and
# plays it. With no description it plays the sample game, samples/brickfall/game.txt.
#   tools/play_game.sh [--source] [description] [runner switches...]
# "--source" packs the game's code as source text instead of byte code. The data file goes to
# build/play/games/<description name>.win. Without a display it runs under Xvfb, and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
source=()
if [ "${1:-}" = "--source" ]; then source=(--source); shift; fi
description="samples/brickfall/game.txt"
# The first argument that is not a switch names the description (runner switches start with "-"):
# a mistyped path stops here instead of reaching the runner as a switch.
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  if [ ! -f "$1" ]; then
    echo "play_game.sh: no game description at '$1'" >&2
    exit 2
  fi
  description="$1"
  shift
fi
tools/deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vantor-ccache}"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake --preset play >/dev/null
cmake --build --preset play --target vantor script_pack
name="$(basename "$(dirname "$(realpath "$description")")")"
[ "$name" = "/" ] && name=game
mkdir -p build/play/games
data="build/play/games/$name.win"
build/play/script_pack "${source[@]}" "$description" "$data"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export VANTOR_UNATTENDED=1
  echo "play_game.sh: no display: the game runs on a virtual screen (Xvfb) and no window shows" >&2
  exec xvfb-run -a -s "-screen 0 1280x720x24" build/play/vantor -game "$data" "$@"
fi
exec build/play/vantor -game "$data" "$@"
