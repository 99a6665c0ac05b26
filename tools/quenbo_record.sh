#!/usr/bin/env bash
# Records the playthrough: plays a shot list (tools/quenbo_solve.sh writes one) on quenbo under
# Xvfb with xdotool and "-record", from the title click through every shot to the end screen's
# click, and writes the recording gzipped (default game/recordings/playthrough.rec.gz).
# Usage: tools/quenbo_record.sh [shots.txt] [output.rec.gz]
#
# The shots must land on the frames the list gives, since the swinging bars and bobbing tiles move
# with the level's frame count: tools/quenbo_record.py places each click on its frame and checks
# the recording at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
shots="${1:-game/recordings/shots.txt}"
out="${2:-game/recordings/playthrough.rec.gz}"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "needs Xvfb and xdotool" >&2; exit 1; }
cmake --preset play >/dev/null
cmake --build --preset play --target quenbo >/dev/null
work="$(mktemp -d)"
trap 'kill "${game:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY="$display" VANTOR_UNATTENDED=1 SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null
rec="$work/playthrough.rec"
build/play/quenbo -record "$rec" >"$work/quenbo.log" 2>&1 &
game=$!

python3 tools/quenbo_record.py drive "$shots" "$rec" "$game"

for _ in $(seq 1 300); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
wait "$game"
python3 tools/quenbo_record.py check "$shots" "$rec"
gzip -9 -n -c "$rec" > "$out"
echo "wrote $out ($(stat -c %s "$rec") bytes raw)"
