#!/usr/bin/env bash
# Runs the benchmarks that have a LÖVE 11.4 anchor, ours and LÖVE's interleaved round by round on
# the same work, and prints medians and ratios: particles (10,000 and 100,000 live, update and
# draw per frame, offscreen, unpaced), native calls (two reals; four mixed arguments) and the
# QUENBO timedemo with the profiler off and on. Installs LÖVE (Debian package "love") when it is
# missing and builds the bench preset first.
# Usage: bench/love/run.sh [rounds (default 3)] [--no-quenbo]
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v love >/dev/null 2>&1; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  flock /tmp/vantor-apt.lock $sudo_cmd apt-get install -y -qq --no-install-recommends love
fi
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vantor-ccache}"
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VANTOR_UNATTENDED=1
exec python3 bench/love/compare.py "$@"
