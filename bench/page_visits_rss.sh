#!/usr/bin/env bash
# Memory over many page visits, every page in turn (File, Info, Force
# Feedback, Forces, Effects, Misc, File, ...), on two platforms:
#   offscreen  the driver (stickwise_bench_drive page-visits) selects each
#              tab as a click does, lets Qt paint the page and delete the
#              page left;
#   xvfb       the real program in its own Xvfb with the openbox window
#              manager, Ctrl+Tab typed with xdotool as a user steps through
#              the pages.
# Each prints the resident size after 60 visits of warm-up and after VISITS
# more, and the growth per visit. A flat memory is a few hundred bytes a
# visit at most (allocator noise); a cache that keeps something of every
# page made is kilobytes.
#
#   bench/page_visits_rss.sh [BUILD_DIR] [VISITS]
#
# BUILD_DIR (default build) holds stickwise and bench/stickwise_bench_drive;
# VISITS defaults to 3000. Needs Xvfb, openbox and xdotool (scripts/deps.sh).
set -euo pipefail
build=${1:-build}
visits=${2:-3000}
warm_up=60
program="$build/stickwise"
drive="$build/bench/stickwise_bench_drive"
for file in "$program" "$drive"; do
  [ -x "$file" ] || { echo "page_visits_rss.sh: build $file first" >&2; exit 1; }
done
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "page_visits_rss.sh: '$tool' is missing (scripts/deps.sh)" >&2; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work"

# ---- offscreen ----
QT_QPA_PLATFORM=offscreen "$drive" page-visits "$visits" 2>/dev/null

# ---- Xvfb ----
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
QT_QPA_PLATFORM=xcb "$program" >/dev/null 2>&1 &
app=$!
pids+=("$app")
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name "Stickwise - Joystick" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "page_visits_rss.sh: the window did not show" >&2; exit 1; }
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 0.5
rss() { awk '/VmRSS/ { print $2 }' "/proc/$app/status"; }
# One visit: the next page, given the time to build and paint it.
visit() {
  xdotool key --delay 0 ctrl+Tab
  sleep 0.01
}
for _ in $(seq "$warm_up"); do visit; done
sleep 1
before=$(rss)
for _ in $(seq "$visits"); do visit; done
sleep 1
after=$(rss)
echo "platform=xvfb page_visits=$visits rss_before_kib=$before rss_after_kib=$after" \
     "bytes_per_visit=$(( (after - before) * 1024 / visits ))"
