# shellcheck shell=bash
# The test VM's parts, sourced by run_vm.sh (a test binary as the guest's
# work) and scripts/vm_screenshots.sh (a desktop and guest shell scripts):
# Debian's stock kernel and the modules of modules.list (beside this file),
# fetched once into a cache folder; a busybox initramfs holding programs with
# the libraries ldd names; QEMU booting it with the serial console captured.
#
# Set vm_name (the caller's name, for messages) before sourcing, and
# vm_package_set (deps.sh's set that installs the tools; default kernel). Then:
#   vm_require_tools [TOOL...]   the VM tools and TOOLs are here, or exit 77
#                                (exit 1 under CI=true, which installed them)
#   vm_prepare_kernel CACHE_DIR  kernel image and modules in CACHE_DIR (vm_cache_dir)
#   vm_new_root                  a fresh guest tree $vm_root in $vm_work, with
#                                busybox and the modules; removed at exit
#   vm_copy_program HOST [GUEST] one program and its libraries; 1 when HOST is missing
#   vm_copy_libraries FILE       the libraries FILE needs (a program or a plugin)
#   vm_init_head                 the start of /init: mounts, module loading
#   vm_boot TIMEOUT MEMORY [QEMU_ARG...]
#                                packs $vm_root and boots it; the console
#                                without escapes lands in $vm_work/console.txt
#                                and CACHE_DIR/last-console.txt; 124 when the
#                                guest did not power off within TIMEOUT seconds
# Environment: STICKWISE_VM_ACCEL (QEMU accelerator, default tcg; kvm where it works),
# STICKWISE_VM_CPUS (virtual CPUs, default 1; under TCG more than one runs
# QEMU's multi-threaded TCG, one host thread per virtual CPU).

vm_module_list="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/modules.list"

vm_require_tools() {
  local tool
  for tool in qemu-system-x86_64 busybox cpio dpkg-deb apt-get xz "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$vm_name: '$tool' is missing; install the VM tools with: scripts/deps.sh ${vm_package_set:-kernel}" >&2
      # A developer without the tools skips; CI installed them, so there it is a failure.
      [ "${CI:-}" = "true" ] && exit 1
      exit 77
    fi
  done
  [ -r "$vm_module_list" ] || { echo "$vm_name: no module list at $vm_module_list" >&2; exit 1; }
}

# "name params..." lines of the module list, without comments and blank lines.
vm_module_lines() { sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^[[:space:]]*$/d' "$vm_module_list"; }
vm_module_names() { vm_module_lines | awk '{ print $1 }'; }

vm_fetch_kernel() {
  local image_pkg deb tmp off
  image_pkg=$(apt-cache depends linux-image-amd64 2>/dev/null |
              awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
  if [ -z "$image_pkg" ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "$vm_name: the package lists do not know linux-image-amd64; running apt-get update" >&2
    $sudo apt-get update >&2 || true
    image_pkg=$(apt-cache depends linux-image-amd64 2>/dev/null |
                awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
  fi
  if [ -z "$image_pkg" ]; then
    echo "$vm_name: cannot find the kernel package behind linux-image-amd64" >&2
    return 1
  fi
  tmp=$(mktemp -d "$vm_cache_dir/fetch.XXXXXX")
  # The signed package only wraps the same image; the -unsigned one is plain.
  if ! (cd "$tmp" && apt-get download "${image_pkg}-unsigned" >&2); then
    (cd "$tmp" && apt-get download "$image_pkg" >&2) ||
      { echo "$vm_name: apt-get download $image_pkg failed" >&2; rm -rf "$tmp"; return 1; }
  fi
  deb=$(ls "$tmp"/*.deb | head -1)
  local patterns=('./boot/vmlinuz-*') module
  for module in $(vm_module_names); do patterns+=("*/$module.ko" "*/$module.ko.*"); done
  # Patterns that match nothing are reported below, module by module.
  (cd "$tmp" && dpkg-deb --fsys-tarfile "$deb" | tar -x --wildcards "${patterns[@]}" 2>/dev/null) || true
  mkdir -p "$tmp/modules"
  for module in $(vm_module_names); do
    local found
    found=$(find "$tmp" -path "$tmp/modules" -prune -o \( -name "$module.ko" -o -name "$module.ko.*" \) -print | head -1)
    [ -n "$found" ] || { echo "$vm_name: $module.ko is not in $deb" >&2; rm -rf "$tmp"; return 1; }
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
  rm -rf "$vm_cache_dir/modules"
  mv "$tmp/modules" "$vm_cache_dir/modules"
  vm_module_names > "$vm_cache_dir/modules.fetched"
  mv "$tmp/vmlinux" "$vm_cache_dir/vmlinux"
  echo "$image_pkg" > "$vm_cache_dir/kernel-package"
  rm -rf "$tmp"
}

vm_prepare_kernel() {
  mkdir -p "$1"
  vm_cache_dir=$(cd "$1" && pwd)
  if [ ! -s "$vm_cache_dir/vmlinux" ] || ! vm_module_names | cmp -s - "$vm_cache_dir/modules.fetched"; then
    vm_fetch_kernel || return 1
  fi
}

vm_new_root() {
  vm_work=$(mktemp -d "$vm_cache_dir/run.XXXXXX")
  trap 'rm -rf "$vm_work"' EXIT
  vm_root="$vm_work/root"
  mkdir -p "$vm_root/bin" "$vm_root/dev" "$vm_root/proc" "$vm_root/sys" "$vm_root/tmp" "$vm_root/modules"
  cp "$(command -v busybox)" "$vm_root/bin/busybox"
  cp "$vm_cache_dir"/modules/*.ko "$vm_root/modules/"
  vm_copy_libraries "$vm_root/bin/busybox"
}

vm_copy_libraries() {
  # ldd prints "name => /path (addr)" and "/lib64/ld-linux... (addr)".
  # A static binary has none (and ldd says so with a failure status).
  { ldd "$1" 2>/dev/null || true; } | awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^\//) print $i }' |
  while read -r lib; do
    [ -e "$vm_root$lib" ] && continue
    mkdir -p "$vm_root$(dirname "$lib")"
    cp -L "$lib" "$vm_root$lib"
  done
}

vm_copy_program() {
  local program=$1 guest=${2:-$1}
  if [ ! -e "$program" ]; then
    echo "$vm_name: $program is not installed here; left out of the guest" >&2
    return 1
  fi
  mkdir -p "$vm_root$(dirname "$guest")"
  cp -L "$program" "$vm_root$guest"
  vm_copy_libraries "$program"
}

vm_init_head() {
  cat <<'HEAD'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
HEAD
  vm_module_lines | while read -r name params; do
    echo "insmod /modules/$name.ko $params || echo \"init: $name.ko did not load\""
  done
  echo '[ -d /sys/kernel/config ] && mount -t configfs configfs /sys/kernel/config'
}

vm_boot() {
  local guest_timeout=$1 memory=$2 status=0
  shift 2
  # TCG by default: a /dev/kvm that exists is not always one that runs guests.
  local accel=${STICKWISE_VM_ACCEL:-tcg} cpus=${STICKWISE_VM_CPUS:-1} kernel_options=""
  case "$cpus" in
    [1-9]) ;;
    *) echo "$vm_name: STICKWISE_VM_CPUS must be 1 to 9, not '$cpus'" >&2; return 1 ;;
  esac
  if [ "$accel" = tcg ] && [ "$cpus" -gt 1 ]; then
    accel="tcg,thread=multi"
    # The guest's check of the TSC between CPUs fails under TCG and leaves it
    # on the HPET, whose every read is an emulated device access; TCG's TSC
    # is one host clock for all virtual CPUs.
    kernel_options=" tsc=reliable"
  fi
  (cd "$vm_root" && find . | cpio -o -H newc --quiet) > "$vm_work/initrd.cpio"
  timeout $((guest_timeout + 60)) qemu-system-x86_64 \
    -M pc -accel "$accel" -smp "$cpus" -m "$memory" -nographic -no-reboot -net none \
    -kernel "$vm_cache_dir/vmlinux" -initrd "$vm_work/initrd.cpio" \
    -append "console=ttyS0 quiet panic=-1$kernel_options" "$@" </dev/null >"$vm_work/console.log" 2>&1 || status=$?
  # Serial output carries carriage returns and terminal escapes.
  tr -d '\r' < "$vm_work/console.log" | sed -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' -e 's/\x1bc//g' > "$vm_work/console.txt"
  cp "$vm_work/console.txt" "$vm_cache_dir/last-console.txt"
  return "$status"
}
