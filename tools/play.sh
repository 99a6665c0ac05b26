#!/usr/bin/env bash
# Installs what is missing, builds the release preset and plays QUENBO: the quenbo executable,
# the runner with the game's data file (built from game/) linked in. Arguments go to the runner.
# Without a display it runs under Xvfb (and never waits on a message box), and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vantor-ccache}"
# Hits across clones in other folders (CI builds a fresh clone).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake --preset play >/dev/null
cmake --build --preset play --target quenbo
runner=build/play/quenbo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export VANTOR_UNATTENDED=1
  echo "play.sh: no display: the game runs on a virtual screen (Xvfb) and no window shows" >&2
  exec xvfb-run -a -s "-screen 0 1280x720x24" "$runner" "$@"
fi
exec "$runner" "$@"
