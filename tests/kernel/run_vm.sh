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
# later runs; a changed list fetches again. The guest's /init loads the
# modules in the list's order (with their parameters), mounts configfs, runs
# the binary as root and powers off; the binary's closing "N passed, N
# failed" line decides the result.
# Exit codes: 0 all passed, 1 failure, 77 the VM tools are not installed.
# Environment: STICKWISE_VM_TIMEOUT (seconds the guest may run, default 480),
# STICKWISE_VM_ACCEL (QEMU accelerator, default tcg; kvm where it works),
# STICKWISE_VM_TEST_ARGS (arguments for the binary, e.g. --gtest_filter=...),
# STICKWISE_VM_CPUS (virtual CPUs, default 1; under TCG more than one runs
# QEMU's multi-threaded TCG, one host thread per virtual CPU).
set -euo pipefail

test_binary=${1:?usage: run_vm.sh TEST_BINARY CACHE_DIR}
cache_dir=${2:?usage: run_vm.sh TEST_BINARY CACHE_DIR}
guest_timeout=${STICKWISE_VM_TIMEOUT:-480}
module_list="$(cd "$(dirname "$0")" && pwd)/modules.list"
# TCG by default: a /dev/kvm that exists is not always one that runs guests.
accel=${STICKWISE_VM_ACCEL:-tcg}
cpus=${STICKWISE_VM_CPUS:-1}
case "$cpus" in
  [1-9]) ;;
  *) echo "run_vm.sh: STICKWISE_VM_CPUS must be 1 to 9, not '$cpus'" >&2; exit 1 ;;
esac
accel_option=$accel
kernel_options=""
if [ "$accel" = tcg ] && [ "$cpus" -gt 1 ]; then
  accel_option="tcg,thread=multi"
  # The guest's check of the TSC between CPUs fails under TCG and leaves it
  # on the HPET, whose every read is an emulated device access; TCG's TSC
  # is one host clock for all virtual CPUs.
  kernel_options=" tsc=reliable"
fi

for tool in qemu-system-x86_64 busybox cpio dpkg-deb apt-get xz; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "run_vm.sh: '$tool' is missing; install the VM tools with: scripts/deps.sh kernel" >&2
    # A developer without the tools skips; CI installed them, so there it is a failure.
    [ "${CI:-}" = "true" ] && exit 1
    exit 77
  fi
done
[ -x "$test_binary" ] || { echo "run_vm.sh: no test binary at $test_binary" >&2; exit 1; }

[ -r "$module_list" ] || { echo "run_vm.sh: no module list at $module_list" >&2; exit 1; }

mkdir -p "$cache_dir"
cache_dir=$(cd "$cache_dir" && pwd)

# "name params..." lines of the module list, without comments and blank lines.
module_lines() { sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^[[:space:]]*$/d' "$module_list"; }
module_names() { module_lines | awk '{ print $1 }'; }

# --- kernel and modules, fetched once -------------------------------------
fetch_kernel() {
  local image_pkg deb tmp off
  image_pkg=$(apt-cache depends linux-image-amd64 2>/dev/null |
              awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
  if [ -z "$image_pkg" ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "run_vm.sh: the package lists do not know linux-image-amd64; running apt-get update" >&2
    $sudo apt-get update >&2 || true
    image_pkg=$(apt-cache depends linux-image-amd64 2>/dev/null |
                awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
  fi
  if [ -z "$image_pkg" ]; then
    echo "run_vm.sh: cannot find the kernel package behind linux-image-amd64" >&2
    return 1
  fi
  tmp=$(mktemp -d "$cache_dir/fetch.XXXXXX")
  # The signed package only wraps the same image; the -unsigned one is plain.
  if ! (cd "$tmp" && apt-get download "${image_pkg}-unsigned" >&2); then
    (cd "$tmp" && apt-get download "$image_pkg" >&2) ||
      { echo "run_vm.sh: apt-get download $image_pkg failed" >&2; rm -rf "$tmp"; return 1; }
  fi
  deb=$(ls "$tmp"/*.deb | head -1)
  local patterns=('./boot/vmlinuz-*') module
  for module in $(module_names); do patterns+=("*/$module.ko" "*/$module.ko.*"); done
  # Patterns that match nothing are reported below, module by module.
  (cd "$tmp" && dpkg-deb --fsys-tarfile "$deb" | tar -x --wildcards "${patterns[@]}" 2>/dev/null) || true
  mkdir -p "$tmp/modules"
  for module in $(module_names); do
    local found
    found=$(find "$tmp" -path "$tmp/modules" -prune -o \( -name "$module.ko" -o -name "$module.ko.*" \) -print | head -1)
    [ -n "$found" ] || { echo "run_vm.sh: $module.ko is not in $deb" >&2; rm -rf "$tmp"; return 1; }
    case "$found" in
      *.xz)  xz -dc "$found" > "$tmp/modules/$module.ko" ;;
      *.zst) zstd -dc "$found" > "$tmp/modules/$module.ko" ;;
      *)     cp "$found" "$tmp/modules/$module.ko" ;;
    esac
  done
  # QEMU boots the uncompressed image much faster: cut it out at the xz magic.
  local vmlinuz
  vmlinuz=$(ls "$tmp"/boot/vmlinuz-* | head -1)
  off=$(LC_ALL=C grep -abo $'\xfd7zXZ' "$vmlinuz" | head -1 | cut -d: -f1 || true)
  if [ -n "$off" ] && tail -c +$((off + 1)) "$vmlinuz" | xz -dc --single-stream > "$tmp/vmlinux" 2>/dev/null; then
    :
  else
    cp "$vmlinuz" "$tmp/vmlinux"
  fi
  rm -rf "$cache_dir/modules"
  mv "$tmp/modules" "$cache_dir/modules"
  module_names > "$cache_dir/modules.fetched"
  mv "$tmp/vmlinux" "$cache_dir/vmlinux"
  echo "$image_pkg" > "$cache_dir/kernel-package"
  rm -rf "$tmp"
}

if [ ! -s "$cache_dir/vmlinux" ] || ! module_names | cmp -s - "$cache_dir/modules.fetched"; then
  fetch_kernel || exit 1
fi

# --- initramfs ---------------------------------------------------------------
work=$(mktemp -d "$cache_dir/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir -p "$root/bin" "$root/dev" "$root/proc" "$root/sys" "$root/tmp" "$root/modules"
cp "$(command -v busybox)" "$root/bin/busybox"
cp "$cache_dir"/modules/*.ko "$root/modules/"
cp "$test_binary" "$root/kernel_test"

copy_libraries() {
  # ldd prints "name => /path (addr)" and "/lib64/ld-linux... (addr)".
  # A static binary has none (and ldd says so with a failure status).
  { ldd "$1" 2>/dev/null || true; } | awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^\//) print $i }' |
  while read -r lib; do
    [ -e "$root$lib" ] && continue
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
}
copy_libraries "$root/bin/busybox"
copy_libraries "$test_binary"
for program in "${@:3}"; do
  if [ ! -e "$program" ]; then
    echo "run_vm.sh: $program is not installed here; left out of the guest" >&2
    continue
  fi
  mkdir -p "$root$(dirname "$program")"
  cp -L "$program" "$root$program"
  copy_libraries "$program"
done

cat > "$root/init" <<INIT
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
$(module_lines | while read -r name params; do
    echo "insmod /modules/$name.ko $params || echo \"init: $name.ko did not load\""
  done)
[ -d /sys/kernel/config ] && mount -t configfs configfs /sys/kernel/config
echo "=== kernel_test begins ==="
timeout $guest_timeout /kernel_test ${STICKWISE_VM_TEST_ARGS:-}
echo "=== kernel_test ended with status \$? ==="
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) > "$work/initrd.cpio"

# --- boot ---------------------------------------------------------------------
log="$work/console.log"
status=0
timeout $((guest_timeout + 60)) qemu-system-x86_64 \
  -M pc -accel "$accel_option" -smp "$cpus" -m 512M -nographic -no-reboot -net none \
  -kernel "$cache_dir/vmlinux" -initrd "$work/initrd.cpio" \
  -append "console=ttyS0 quiet panic=-1$kernel_options" </dev/null >"$log" 2>&1 || status=$?
# Serial output carries carriage returns and terminal escapes.
tr -d '\r' < "$log" | sed -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' > "$work/console.txt"
sed -n '/=== kernel_test begins ===/,$p' "$work/console.txt"
cp "$work/console.txt" "$cache_dir/last-console.txt"
if [ "$status" -eq 124 ]; then
  echo "run_vm.sh: the virtual machine did not power off in time" >&2
  exit 1
fi
summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$work/console.txt" | tail -1 || true)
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
