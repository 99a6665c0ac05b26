#!/usr/bin/env bash
# Records the playthrough: plays the solver's shot list (tools/quenbo_solve.sh) on quenbo under
# Xvfb with xdotool and "-record", from the title click through every shot to the end screen's
# click, and writes the recording gzipped to game/recordings/playthrough.rec.gz.
# Usage: tools/quenbo_record.sh [shots.txt] [output.rec.gz]
# The level's frames of the shot list pace the shots; SLACK (default 1.6) stretches the waits for a
# server that draws slower than 60 frames a second.
set -euo pipefail
cd "$(dirname "$0")/.."
shots="${1:-build/test/solve/shots.txt}"
out="${2:-game/recordings/playthrough.rec.gz}"
slack="${SLACK:-1.6}"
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
build/play/quenbo -record "$work/playthrough.rec" >"$work/quenbo.log" 2>&1 &
game=$!
pause() { sleep "$(awk -v f="$1" -v s="$slack" -v extra="$2" 'BEGIN { printf "%.2f", f / 60 * s + extra }')"; }

# The title screen, then its click; its fade leads into the level.
sleep 3
xdotool mousemove 640 360 click 1
sleep 2
last=0
while read -r frame hx hy rx ry; do
  case "$frame" in ''|\#*) continue ;; esac
  pause "$((frame - last))" 0.3
  xdotool mousemove "$hx" "$hy" mousedown 1
  sleep 0.1
  xdotool mousemove "$rx" "$ry"
  sleep 0.1
  xdotool mouseup 1
  last="$frame"
done < "$shots"
# The last shot rolls into the goal; the ball rises and the room fades to the end screen.
pause 400 3
xdotool mousemove 640 360 click 1
for _ in $(seq 1 100); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
wait "$game"
gzip -9 -c "$work/playthrough.rec" > "$out"
echo "wrote $out ($(stat -c %s "$work/playthrough.rec") bytes raw)"
