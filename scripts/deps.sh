#!/usr/bin/env bash
# Installs the Debian packages Stickwise needs to build, run and test.
# Does nothing when they are all present already.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang clang-format ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev fonts-liberation
  libevdev-dev libudev-dev
  xvfb xauth openbox xdotool imagemagick
  desktop-file-utils appstream shared-mime-info libglib2.0-bin
  strace
)
# Extra package sets: "kernel" for the virtual-machine tests, "vmshots" for
# scripts/vm_screenshots.sh (the same VM with a desktop inside).
kernel_packages=(qemu-system-x86 busybox-static cpio xz-utils joystick libsdl2-tests)
for extra in "$@"; do
  case "$extra" in
    kernel) packages+=("${kernel_packages[@]}") ;;
    vmshots) packages+=("${kernel_packages[@]}" x11-apps x11-utils x11-xkb-utils xterm fontconfig fonts-dejavu-core) ;;
    *) echo "deps.sh: unknown package set '$extra'" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
