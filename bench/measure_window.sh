#!/usr/bin/env bash
# Stickwise beside jstest-gtk (the joystick tool of the same desktop) and a
# bare Qt Widgets window of Stickwise's size (bench/qt_window.cpp: what Qt
# itself costs), in one private Xvfb, started in turn, as a user meets them:
#
#   bench/measure_window.sh [-n RUNS] [-S SETTLE_S] [-I IDLE_S] [-o OUTDIR] [STICKWISE]
#
# STICKWISE defaults to build/stickwise; RUNS (starts of each program) to 11,
# SETTLE_S to 1, IDLE_S to 5, OUTDIR to a new temporary folder (printed).
# Each start (bench/measure_window.c, watching from outside):
#   - start to mapped window: fork -> the main window is viewable on the X
#     server (the root window's MapNotify wakes the watcher);
#   - after SETTLE_S, IDLE_S seconds left alone on the first page
#     (File/Joysticks): wake-ups (voluntary context switches of all threads)
#     and CPU time (schedstat of all threads);
#   - SIGTERM -> process reaped;
#   - peak RSS: ru_maxrss of the whole life (and VmHWM before the signal).
# One warm-up start of each is discarded. Both programs get the same fresh
# XDG_CONFIG_HOME / XDG_RUNTIME_DIR for the whole series (the settings
# written by the first exit are read by the next starts) and no session bus.
# Writes OUTDIR/side-by-side.txt: one line per start, then one summary line
# per program (medians; min and max where they matter).
# Needs Xvfb, gcc and the Xlib headers (libx11-dev), jstest-gtk.
set -euo pipefail
runs=11 settle=1 idle=5 out=""
while getopts "n:S:I:o:h" opt; do
  case $opt in
    n) runs=$OPTARG ;; S) settle=$OPTARG ;; I) idle=$OPTARG ;; o) out=$OPTARG ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
here=$(cd "$(dirname "$0")" && pwd)
stickwise=$(realpath "${1:-$here/../build/stickwise}")
jstest=$(command -v jstest-gtk || true)
for tool in Xvfb gcc; do
  command -v "$tool" >/dev/null || { echo "measure_window.sh: '$tool' is missing" >&2; exit 77; }
done
[ -n "$jstest" ] || { echo "measure_window.sh: jstest-gtk is missing (apt-get install jstest-gtk)" >&2; exit 77; }
[ -x "$stickwise" ] || { echo "measure_window.sh: no program at $stickwise" >&2; exit 1; }
out=${out:-$(mktemp -d)}
mkdir -p "$out"
out=$(cd "$out" && pwd) # the starts run in a folder of their own
gcc -O2 -Wall -Wextra -o "$out/measure_window" "$here/measure_window.c" -lX11
# The floor: a bare Qt Widgets window of Stickwise's size (needs Qt's headers,
# which building Stickwise needs anyway).
qt_window=""
if pkg-config --exists Qt6Widgets 2>/dev/null; then
  g++ -O2 -fPIC -o "$out/qt_window" "$here/qt_window.cpp" $(pkg-config --cflags --libs Qt6Widgets) && qt_window="$out/qt_window"
fi

work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1600x1200x24 >"$out/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "measure_window.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
mkdir -p "$work/config" "$work/runtime" "$work/cwd"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
unset DBUS_SESSION_BUS_ADDRESS STICKWISE_SIMULATED_STICK QT_QPA_PLATFORM
cd "$work/cwd"

result="$out/side-by-side.txt"
{
  echo "# $(date -Is) $(uname -srm), $(nproc) cpus, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "# display $DISPLAY (Xvfb 1600x1200x24), runs=$runs settle_s=$settle idle_s=$idle"
  echo "# stickwise=$stickwise jstest-gtk=$jstest ($(dpkg-query -W -f '${Version}' jstest-gtk 2>/dev/null || echo '?'))"
} >"$result"

# one <label> <tag> <window-name regex> <program...>
one() {
  local label=$1 tag=$2 pattern=$3
  shift 3
  local line
  line=$("$out/measure_window" -S "$settle" -I "$idle" -o "$out/$label.log" "$pattern" -- "$@") || true
  echo "program=$label run=$tag $line" | tee -a "$result"
  sleep 0.3
}
sw_pattern='^Stickwise - Joystick Utility'
js_pattern='^Joystick Preferences$'
qt_pattern='^Bare Qt window$'
programs=(stickwise jstest-gtk)
[ -n "$qt_window" ] && programs+=(qt-window)
start() {
  case $1 in
    stickwise) one stickwise "$2" "$sw_pattern" "$stickwise" ;;
    jstest-gtk) one jstest-gtk "$2" "$js_pattern" "$jstest" ;;
    qt-window) one qt-window "$2" "$qt_pattern" "$qt_window" ;;
  esac
}
for p in "${programs[@]}"; do start "$p" warm >/dev/null; done
for run in $(seq "$runs"); do
  # Rotate who goes first, so none always meets the others' after-effects.
  count=${#programs[@]}
  for i in $(seq 0 $((count - 1))); do
    start "${programs[$(((run + i) % count))]}" "$run"
  done
done

# Summary per program: median (and min / max) over the measured starts.
for label in "${programs[@]}"; do
  grep "^program=$label run=[0-9]" "$result" | awk -v label="$label" '
    function med(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    / result=OK / {
      n++
      for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1], n] = kv[2] }
    }
    / result=/ && !/ result=OK / { failed++ }
    END {
      if (!n) { printf "summary program=%s runs=0 failed=%d\n", label, failed; exit }
      split("map_ms maxrss_kb hwm_kb wakeups_per_s idle_cpu_pct term_ms threads", keys, " ")
      printf "summary program=%s runs=%d failed=%d", label, n, failed + 0
      for (k = 1; k in keys; k++) {
        key = keys[k]; lo = ""; hi = ""
        for (r = 1; r <= n; r++) { a[r] = v[key, r] + 0; if (lo == "" || a[r] < lo) lo = a[r]; if (hi == "" || a[r] > hi) hi = a[r] }
        printf " %s_median=%g %s_min=%g %s_max=%g", key, med(a, n), key, lo, key, hi
      }
      printf "\n"
    }' | tee -a "$result"
done
echo "measure_window.sh: wrote $result"
