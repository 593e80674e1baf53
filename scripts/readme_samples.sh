#!/usr/bin/env bash
# Prints the README's "Diagnosing a stick" samples as real runs give them:
# boots the kernel tests' VM (tests/kernel/run_vm.sh) with only the doctor
# tests that print them, and cuts each sample out of the guest's output from
# between its marks ("=== readme sample NAME ===" ... "=== end of readme
# sample ===", written by tests/kernel/kernel_doctor_test.cpp).
#
#   scripts/readme_samples.sh [BUILD_DIR]      (default: build)
#
# Each sample is printed under a "## NAME" line, indented by four spaces as
# the README's code blocks are. Builds the kernel test binary first. Needs
# the VM tools (scripts/deps.sh kernel); takes a few minutes under TCG.
# Exit codes: 0 samples printed, 1 the build, the VM or a test failed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja >&2
cmake --build "$build" --target kernel_evdev_test >&2

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
STICKWISE_VM_TEST_ARGS="--gtest_filter=KernelDoctor.EachVariant*:KernelDoctor.MotionVerdicts*:KernelDoctor.Pad*" \
  tests/kernel/run_vm.sh "$build/tests/kernel/kernel_evdev_test" "$build/kernel-vm" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "readme_samples.sh: the doctor tests did not pass (status $status); no samples printed" >&2
  exit 1
fi

# The kernel's own messages ("[   13.72] hid-generic ...") may land between
# the marks: they are not the program's output.
awk '
  /^=== readme sample .* ===$/ { name = $4; print "## " name; inside = 1; next }
  /^=== end of readme sample ===$/ { inside = 0; print ""; next }
  inside && !/^\[ *[0-9]+\.[0-9]+\] / { print "    " $0 }
' "$log"
