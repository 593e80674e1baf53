#!/usr/bin/env bash
# The twin's speed, measured in the test VM (Debian's kernel under QEMU, as
# ctest -L kernel boots it): input latency at 1000 events a second and force
# latency, through the twin, directly and through a bare forwarder (the
# kernel path's own cost), and each forwarder's CPU per report.
#
#   bench/twin_speed.sh [BUILD_DIR] [OUT_FILE]
#
# Prints the figures (twin_speed ... key=value lines) and writes them to
# OUT_FILE (default BUILD_DIR/bench-results/twin-speed.txt), which
# bench/make_results.py turns into the "Twin speed" section of RESULTS.md
# (bench/make_results.py --twin-speed-only DIR prints that section alone).
# Nothing is asserted about time. Under TCG (no KVM) every figure is that of
# an emulated CPU: the absolute times are pessimistic, the comparison in one
# run is what counts. STICKWISE_VM_ACCEL=kvm where KVM works;
# STICKWISE_VM_CPUS=2 gives the VM two virtual CPUs (multi-threaded TCG: each
# needs a host core of its own, so only on an otherwise idle host).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/bench-results/twin-speed.txt}
[ "${SKIP_BUILD:-}" = 1 ] || cmake --build "$build" --target stickwise_bench_twin >&2
mkdir -p "$(dirname "$out")"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
load_before=$(cut -d' ' -f1 /proc/loadavg)
STICKWISE_VM_TIMEOUT=${STICKWISE_VM_TIMEOUT:-300} \
  tests/kernel/run_vm.sh "$build/bench/stickwise_bench_twin" "$build/kernel-vm" >"$log" 2>&1 || status=$?
if [ "$status" -eq 77 ]; then
  echo "twin_speed.sh: the VM tools are missing (scripts/deps.sh kernel); not measured" >&2
  exit 77
fi
grep '^twin_speed ' "$log" | tee "$out" || true
echo "twin_speed host accel=${STICKWISE_VM_ACCEL:-tcg} vcpus=${STICKWISE_VM_CPUS:-1} load_before=$load_before load_after=$(cut -d' ' -f1 /proc/loadavg)" |
  tee -a "$out"
if [ "$status" -ne 0 ]; then
  echo "twin_speed.sh: the measurement did not complete:" >&2
  tail -30 "$log" >&2
  exit 1
fi
