#!/usr/bin/env bash
# Memory over many page visits of the real window: starts its own Xvfb,
# runs the program, switches between the first two tabs with xdotool and
# prints the resident size after a warm-up and after the visits.
#
#   bench/page_visits_rss.sh [PROGRAM] [ROUNDS]
#
# PROGRAM defaults to build/stickwise, ROUNDS (two visits each) to 500.
# Needs Xvfb and xdotool. A flat memory shows as a few hundred bytes a visit
# at most (allocator noise); a leak of the widgets' bookkeeping as kilobytes.
set -euo pipefail
program=${1:-build/stickwise}
rounds=${2:-500}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "page_visits_rss.sh: '$tool' is missing" >&2; exit 77; }
done
work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill "${app:-}" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
XDG_CONFIG_HOME="$work" "$program" >/dev/null 2>&1 &
app=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name "Stickwise - Joystick" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "page_visits_rss.sh: the window did not show" >&2; exit 1; }
xdotool windowmove "$window" 0 0
sleep 0.5
# The tab bar's first two tabs at the window's top left (768 x 576 window).
visit() { xdotool mousemove 250 20 click 1 mousemove 100 20 click 1; }
rss() { awk '/VmRSS/ { print $2 }' "/proc/$app/status"; }
for _ in $(seq 50); do visit; done
sleep 1
before=$(rss)
for _ in $(seq "$rounds"); do visit; done
sleep 1
after=$(rss)
echo "page_visits=$((2 * rounds)) rss_before_kib=$before rss_after_kib=$after" \
     "bytes_per_visit=$(( (after - before) * 1024 / (2 * rounds) ))"
