#!/usr/bin/env bash
# Takes the README's pictures of the real window: every page, with and
# without a force-feedback stick (the simulated one), at 800 x 600 and at
# the default size on a 1024 x 768 screen, under Xvfb with the openbox
# window manager, driven with xdotool the way a user drives it (Ctrl+Tab
# steps through the pages).
# Usage: scripts/screenshots.sh [DISPLAY_NUMBER]   (default 99)
# Needs: xvfb, openbox, xdotool, imagemagick; a built build/stickwise.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
number=${1:-99}
display=":$number"
out="$root/docs/screenshots"
program="$root/build/stickwise"
[ -x "$program" ] || { echo "screenshots.sh: build $program first" >&2; exit 1; }
for tool in Xvfb openbox xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
DISPLAY=$display openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

pages=(files info forcefeedback forces effects misc)

# shoot STICK SIZE: STICK is "stick" or "nostick", SIZE "800x600" or "default".
shoot() {
  local stick=$1 size=$2 simulated=0
  [ "$stick" = stick ] && simulated=1
  (cd "$work" && DISPLAY=$display XDG_CONFIG_HOME="$work/config" STICKWISE_SIMULATED_STICK=$simulated \
      exec "$program") >"$work/program.log" 2>&1 &
  local pid=$!
  local window=""
  for _ in $(seq 50); do
    window=$(DISPLAY=$display xdotool search --name "^Stickwise - Joystick" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "screenshots.sh: no window" >&2; kill "$pid"; return 1; }
  DISPLAY=$display xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  if [ "$size" = 800x600 ]; then
    DISPLAY=$display xdotool windowsize --sync "$window" 800 600
  fi
  sleep 1
  local index=1
  for page in "${pages[@]}"; do
    DISPLAY=$display import -window "$window" "$out/xvfb-$size-$stick-$index-$page.png"
    DISPLAY=$display xdotool key --window "$window" ctrl+Tab
    sleep 0.7
    index=$((index + 1))
  done
  DISPLAY=$display xdotool getwindowgeometry "$window" | sed -n 3p | sed "s/^/$stick $size: /"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

for size in 800x600 default; do
  for stick in stick nostick; do
    shoot "$stick" "$size"
  done
done
ls "$out"/xvfb-*.png | wc -l
