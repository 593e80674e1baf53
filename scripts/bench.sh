#!/usr/bin/env bash
# Builds Release in build-bench, runs every measurement and writes
# bench/RESULTS.md:
#   - time, heap allocations and paints per tick of each page (headless and
#     Qt offscreen), Google Benchmark, median of repetitions; and each tick
#     timed alone (median, 99th percentile, slowest)
#   - instructions per tick of each page (callgrind)
#   - start-up to first paint and peak RSS (Qt offscreen and Xvfb), plus the
#     real program under Xvfb seen from outside; start-up instructions by part
#   - beside jstest-gtk (and a bare Qt window of the same size, the floor)
#     in one Xvfb: start to mapped window, peak RSS, idle
#     wake-ups, SIGTERM to exit (bench/measure_window.sh)
#   - idle CPU on the Info page with the simulated stick, against the
#     File/Joysticks page, and the same seconds counted by callgrind
#   - device calls per tick with the scriptable fake
#   - memory over 3000 page visits, every page in turn, on Qt offscreen and
#     on Xvfb with openbox (bench/page_visits_rss.sh)
#   - the scripted session under valgrind memcheck (scripts/valgrind-run.sh)
# Raw outputs stay in build-bench/bench-results/.
# Environment: REPETITIONS (default 7), STARTUP_RUNS (11), IDLE_SECONDS (10).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-bench"
out="$build/bench-results"
repetitions=${REPETITIONS:-7}
startup_runs=${STARTUP_RUNS:-11}
idle_seconds=${IDLE_SECONDS:-10}
title="Stickwise - Joystick Utility by Halvard (Version 1.00, Build 1)"
screen="-screen 0 1600x1200x24"

# ---- dependencies and build ----
scripts/deps.sh
extra=()
command -v valgrind >/dev/null || extra+=(valgrind)
command -v xwininfo >/dev/null || extra+=(x11-utils)
command -v python3 >/dev/null || extra+=(python3)
command -v jstest-gtk >/dev/null || extra+=(jstest-gtk)
command -v gcc >/dev/null || extra+=(gcc)
[ -f /usr/include/X11/Xlib.h ] || extra+=(libx11-dev)
if [ ${#extra[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${extra[@]}"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j2 stickwise stickwise_bench_ticks stickwise_bench_drive stickwise_script_run

rm -rf "$out"
mkdir -p "$out/callgrind"
runtime_dir=$(mktemp -d)
trap 'rm -rf "$runtime_dir"' EXIT
export XDG_RUNTIME_DIR="$runtime_dir"   # Qt wants one; keeps its warning out of the results
drive="$build/bench/stickwise_bench_drive"
pages=(files info forcefeedback forces effects misc)
cut -d' ' -f1-3 /proc/loadavg >"$out/load-before.txt"

# Runs a command on a fresh Xvfb once the server answers.
in_xvfb() {
  xvfb-run -a -s "$screen" bash -c \
    'for i in $(seq 1 500); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.01; done; exec "$@"' _ "$@"
}

# ---- 1. time, allocations and paints per tick ----
echo "== ticks (Google Benchmark, $repetitions repetitions)"
QT_QPA_PLATFORM=offscreen "$build/bench/stickwise_bench_ticks" \
  --benchmark_repetitions="$repetitions" --benchmark_min_time=0.3 \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/ticks.json" --benchmark_out_format=json

# Each tick timed alone: median, 99th percentile, slowest.
: >"$out/tick-times.txt"
for backend in headless qt; do
  for page in "${pages[@]}"; do
    QT_QPA_PLATFORM=offscreen "$drive" tick-times "$backend" "$page" 1000 | tee -a "$out/tick-times.txt"
  done
done

# ---- 2. instructions per tick ----
echo "== callgrind"
: >"$out/callgrind.txt"
for backend in headless qt; do
  ticks=100
  [ "$backend" = qt ] && ticks=50
  for page in "${pages[@]}"; do
    prefix="$out/callgrind/$backend-$page"
    QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no \
      --callgrind-out-file="$prefix.%p.out" "$drive" callgrind "$backend" "$page" "$ticks" \
      >"$prefix.log" 2>&1
    dump=$(ls "$prefix".*.out.1)
    total=$(grep -E "^totals:" "$dump" | awk '{print $2}')
    echo "$backend $page $ticks $total" | tee -a "$out/callgrind.txt"
  done
done

# Who the Qt backend calls when the Info page's texts change.
callgrind_annotate --tree=calling --inclusive=yes --threshold=100 "$(ls "$out"/callgrind/qt-info.*.out.1)" \
  >"$out/qt-info-calling.txt"

# ---- 3. start-up and peak RSS ----
echo "== start-up (driver, Qt offscreen)"
QT_QPA_PLATFORM=offscreen "$drive" startup-series "$startup_runs" | tee "$out/startup-offscreen.txt"
echo "== start-up (driver, Xvfb)"
in_xvfb env QT_QPA_PLATFORM=xcb "$drive" startup-series "$startup_runs" \
  | tee "$out/startup-xvfb.txt"

# Where start-up's instructions go (callgrind, Qt offscreen, one run).
QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --callgrind-out-file="$out/callgrind/startup.out" \
  "$drive" startup >"$out/callgrind/startup.log" 2>&1
callgrind_annotate --inclusive=yes --threshold=100 "$out/callgrind/startup.out" >"$out/startup-callgrind.txt"

# The real program under Xvfb, from outside: time until its window is
# viewable (xwininfo polled every 5 ms, so a few ms coarse), peak RSS after
# 3 s, CPU over the next $idle_seconds s on its first page.
echo "== stickwise under Xvfb"
cat >"$out/real-program.sh" <<EOF
set -eu
sandbox=\$(mktemp -d)
mkdir -p "\$sandbox/work" "\$sandbox/config"
cd "\$sandbox/work"
ticks=\$(getconf CLK_TCK)
# Wait for the X server to answer.
for i in \$(seq 1 500); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.01; done
start=\$(date +%s%N)
XDG_CONFIG_HOME="\$sandbox/config" STICKWISE_SIMULATED_STICK=1 QT_QPA_PLATFORM=xcb "$build/stickwise" &
pid=\$!
mapped=""
for i in \$(seq 1 2000); do
  if xwininfo -name "$title" 2>/dev/null | grep -q "IsViewable"; then
    mapped=\$(( (\$(date +%s%N) - start) / 1000 ))
    break
  fi
  sleep 0.005
done
if ! kill -0 \$pid 2>/dev/null || [ -z "\$mapped" ]; then
  echo "stickwise did not show its window" >&2
  exit 1
fi
sleep 3
cpu() { awk '{print \$14 + \$15}' /proc/\$pid/stat; }
hwm=\$(awk '/VmHWM/ {print \$2}' /proc/\$pid/status)
c0=\$(cpu); t0=\$(date +%s%N)
sleep $idle_seconds
c1=\$(cpu); t1=\$(date +%s%N)
hwm_end=\$(awk '/VmHWM/ {print \$2}' /proc/\$pid/status)
anon=\$(awk '/RssAnon/ {print \$2}' /proc/\$pid/status)
file=\$(awk '/RssFile/ {print \$2}' /proc/\$pid/status)
kill -TERM \$pid
wait \$pid || true
rm -rf "\$sandbox"
echo "mapped_us=\${mapped:-none} hwm_kib=\$hwm hwm_end_kib=\$hwm_end rss_anon_kib=\$anon rss_file_kib=\$file cpu_ticks=\$((c1 - c0)) clk_tck=\$ticks wall_ns=\$((t1 - t0))"
EOF
xvfb-run -a -s "$screen" bash "$out/real-program.sh" | tee "$out/real-program.txt"

# Beside jstest-gtk, the joystick tool of the same desktop: start to a
# mapped window, peak RSS, idle wake-ups on the first page and SIGTERM to
# exit, both programs started alternately in one Xvfb.
echo "== side by side with jstest-gtk ($startup_runs starts each)"
bench/measure_window.sh -n "$startup_runs" -o "$out/side-by-side" "$build/stickwise"

# ---- 4. idle CPU on the Info page ----
# Wake-ups on this shared virtual machine cost a varying amount, so each
# platform runs five times on the Info page and five times on the
# File/Joysticks page (no tick work: the baseline of an idle Qt program),
# beside a process that only wakes every 100 ms.
echo "== idle ($idle_seconds s runs)"
: >"$out/idle.txt"
for run in 1 2 3 4 5; do
  "$drive" idle-control "$idle_seconds" | sed 's/^/platform=none /' | tee -a "$out/idle.txt"
  for page in info files; do
    QT_QPA_PLATFORM=offscreen "$drive" idle "$idle_seconds" "$page" | sed 's/^/platform=offscreen /' \
      | tee -a "$out/idle.txt"
    in_xvfb env QT_QPA_PLATFORM=xcb "$drive" idle "$idle_seconds" "$page" | sed 's/^/platform=xvfb /' \
      | tee -a "$out/idle.txt"
  done
done

# Instructions per second while idle: callgrind counts the same idle
# seconds, unmoved by the machine's wake-up costs.
: >"$out/idle-callgrind.txt"
for page in info files; do
  prefix="$out/callgrind/idle-$page"
  QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --instr-atstart=yes --collect-atstart=no \
    --callgrind-out-file="$prefix.%p.out" "$drive" idle "$idle_seconds" "$page" >"$prefix.log" 2>&1
  wall=$(grep -oE "idle_wall_s=[0-9.]+" "$prefix.log" | cut -d= -f2)
  total=$(grep -E "^totals:" "$(ls "$prefix".*.out.1)" | awk '{print $2}')
  echo "page=$page wall_s=$wall instructions=$total" | tee -a "$out/idle-callgrind.txt"
done

# ---- 5. device calls per tick ----
echo "== force traffic (scriptable fake)"
{
  for page in forcefeedback forces effects info; do
    "$drive" traffic "$page" 100
  done
  "$drive" traffic forcefeedback 100 moving
} | tee "$out/traffic.txt"

# ---- 6. memory over page visits ----
echo "== page visits (every page in turn, 3000 visits)"
bench/page_visits_rss.sh "$build" 3000 | tee "$out/page-visits.txt"

# ---- 7. memcheck session ----
echo "== valgrind memcheck session"
set +e
BUILD_DIR="$build" SKIP_BUILD=1 scripts/valgrind-run.sh >"$out/valgrind.txt" 2>&1
echo "exit=$?" >>"$out/valgrind.txt"
set -e
cat "$out/valgrind.txt"

# ---- 8. the twin's speed, in the test VM ----
echo "== twin speed (test VM)"
# A machine without the VM tools (scripts/deps.sh kernel) leaves the section out.
bench/twin_speed.sh "$build" "$out/twin-speed.txt" || echo "twin speed: not measured (exit $?)"

cut -d' ' -f1-3 /proc/loadavg >"$out/load-after.txt"

# ---- report ----
python3 bench/make_results.py "$out" >bench/RESULTS.md
echo "== wrote bench/RESULTS.md"
