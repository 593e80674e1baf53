#!/usr/bin/env bash
# Boots Debian's stock kernel under QEMU and runs one test binary inside it.
#
#   run_vm.sh TEST_BINARY CACHE_DIR [PROGRAM...]
#
# Each PROGRAM (a host path, e.g. /usr/bin/fftest) is copied into the guest at
# the same path with the libraries ldd names, so the test binary can run it;
# one that is missing on the host is left out (the test that needs it says so).
# The kernel image and the modules named in modules.list (beside this
# script) are fetched once with apt-get download into CACHE_DIR and reused by
# later runs; a changed list fetches again (vm_lib.sh beside this script,
# shared with scripts/vm_screenshots.sh, does both). The guest's /init loads the
# modules in the list's order (with their parameters), mounts configfs, runs
# the binary as root and powers off; the binary's closing "N passed, N
# failed" line decides the result.
# Exit codes: 0 all passed, 1 failure, 77 the VM tools are not installed.
# Environment: STICKWISE_VM_TIMEOUT (seconds the guest may run, default 480),
# STICKWISE_VM_ACCEL (QEMU accelerator, default tcg; kvm where it works),
# STICKWISE_VM_TEST_ARGS (arguments for the binary, e.g. --gtest_filter=...),
# STICKWISE_VM_CPUS (virtual CPUs, default 1; see vm_lib.sh).
set -euo pipefail

test_binary=${1:?usage: run_vm.sh TEST_BINARY CACHE_DIR}
cache_dir=${2:?usage: run_vm.sh TEST_BINARY CACHE_DIR}
guest_timeout=${STICKWISE_VM_TIMEOUT:-480}
vm_name=run_vm.sh
# shellcheck source=vm_lib.sh
. "$(dirname "$0")/vm_lib.sh"

vm_require_tools
[ -x "$test_binary" ] || { echo "run_vm.sh: no test binary at $test_binary" >&2; exit 1; }
vm_prepare_kernel "$cache_dir" || exit 1
cache_dir=$vm_cache_dir

# --- initramfs ---------------------------------------------------------------
vm_new_root
cp "$test_binary" "$vm_root/kernel_test"
vm_copy_libraries "$test_binary"
for program in "${@:3}"; do
  vm_copy_program "$program" || true
done

{
  vm_init_head
  cat <<INIT
echo "=== kernel_test begins ==="
timeout $guest_timeout /kernel_test ${STICKWISE_VM_TEST_ARGS:-}
echo "=== kernel_test ended with status \$? ==="
poweroff -f
INIT
} > "$vm_root/init"
chmod +x "$vm_root/init"

# --- boot ---------------------------------------------------------------------
status=0
vm_boot "$guest_timeout" 512M || status=$?
sed -n '/=== kernel_test begins ===/,$p' "$vm_work/console.txt"
if [ "$status" -eq 124 ]; then
  echo "run_vm.sh: the virtual machine did not power off in time" >&2
  exit 1
fi
summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$vm_work/console.txt" | tail -1 || true)
if [ -z "$summary" ]; then
  echo "run_vm.sh: the test binary printed no summary (see $cache_dir/last-console.txt)" >&2
  exit 1
fi
passed=${summary%% passed*}
failed=${summary#*, }; failed=${failed%% failed}
if [ "$failed" -ne 0 ] || [ "$passed" -eq 0 ]; then
  echo "run_vm.sh: $summary" >&2
  exit 1
fi
echo "run_vm.sh: $summary"
