#!/usr/bin/env bash
# Pictures of Stickwise's windows while real force-feedback programs drive the
# virtual stick, taken inside the kernel tests' VM (the only place here with a
# /dev/uinput): Debian's kernel under QEMU, a busybox initramfs holding a
# desktop (Xvfb, openbox, xterm, xdotool, xwd), the Qt xcb platform plugin,
# fonts, XKB data, fftest, SDL2's testhaptic and build/stickwise.
#
#   scripts/vm_screenshots.sh OUT_DIR [GUEST_SCRIPT...]
#
# Each GUEST_SCRIPT (default: every scripts/vm_shots/*.sh but desktop.sh) is
# run in turn by the guest's busybox sh inside one boot, after the guest has
# started Xvfb on :1 (1280 x 1024) and openbox; it has desktop.sh's helpers
# (shot, wait_window, wait_virtual_node, ...). Every `shot NAME` comes out as
# OUT_DIR/NAME.png; the guest's logs (X server, openbox, the programs' output,
# recordings) land in OUT_DIR/logs. The pictures travel through a second
# serial port: xwd's dump, gzipped and base64-encoded between markers, decoded
# here and turned into PNG with ImageMagick.
# A developer tool run by hand, not a test: it asserts nothing and takes a
# few minutes under TCG. Exit codes: 0 a picture per shot, 1 failure,
# 77 the tools are missing (install them with: scripts/deps.sh vmshots).
# Environment: STICKWISE_BUILD_DIR (default build), STICKWISE_VM_TIMEOUT
# (seconds the guest may run, default 900), STICKWISE_VM_ACCEL (tcg or kvm).
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
out_dir=${1:?usage: vm_screenshots.sh OUT_DIR [GUEST_SCRIPT...]}
shift
build_dir=${STICKWISE_BUILD_DIR:-$source_dir/build}
guest_timeout=${STICKWISE_VM_TIMEOUT:-900}
guest_scripts=("$@")
if [ ${#guest_scripts[@]} -eq 0 ]; then
  for script in "$source_dir"/scripts/vm_shots/*.sh; do
    [ "$(basename "$script")" = desktop.sh ] || guest_scripts+=("$script")
  done
fi

vm_name=vm_screenshots.sh
vm_package_set=vmshots
# shellcheck source=../tests/kernel/vm_lib.sh
. "$source_dir/tests/kernel/vm_lib.sh"
for tool in Xvfb xkbcomp openbox xdotool xwd xterm fftest convert base64; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "vm_screenshots.sh: '$tool' is missing; install it with: scripts/deps.sh vmshots" >&2; exit 77; }
done
vm_require_tools
[ -x "$build_dir/stickwise" ] ||
  { echo "vm_screenshots.sh: no $build_dir/stickwise; build it with: cmake --build build --target stickwise" >&2; exit 1; }
for script in "${guest_scripts[@]}"; do
  [ -r "$script" ] || { echo "vm_screenshots.sh: no guest script $script" >&2; exit 1; }
done
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
vm_prepare_kernel "$build_dir/kernel-vm" || exit 1

# --- the guest's desktop --------------------------------------------------------
vm_new_root
lib=/usr/lib/x86_64-linux-gnu
qt_plugins=$lib/qt6/plugins
testhaptic=/usr/libexec/installed-tests/SDL2/testhaptic
vm_copy_program "$build_dir/stickwise" /usr/bin/stickwise
for program in /usr/bin/Xvfb /usr/bin/xkbcomp /usr/bin/openbox /usr/bin/xdotool /usr/bin/xwd \
               /usr/bin/xterm /usr/bin/fftest "$testhaptic" /usr/bin/fc-cache /usr/bin/fc-list /usr/bin/fc-match \
               /usr/bin/xwininfo /usr/bin/xprop; do
  vm_copy_program "$program" || true
done
# What Qt loads by itself at run time (found with QT_DEBUG_PLUGINS=1 and the
# running program's /proc/PID/maps): the xcb platform plugin, its GL
# integrations (left unused: Xvfb runs without GLX) and the compose input
# context.
for plugin in platforms/libqxcb.so platforminputcontexts/libcomposeplatforminputcontextplugin.so \
              xcbglintegrations/libqxcb-glx-integration.so; do
  [ -e "$qt_plugins/$plugin" ] || continue
  mkdir -p "$vm_root$qt_plugins/$(dirname "$plugin")"
  cp -L "$qt_plugins/$plugin" "$vm_root$qt_plugins/$plugin"
  vm_copy_libraries "$qt_plugins/$plugin"
done
# Data the programs read: XKB keymaps (Xvfb through xkbcomp, and Qt), the
# compose tables, fontconfig's configuration and two font families (DejaVu is
# fontconfig's sans-serif, Liberation stands in for Arial and Courier), the
# C.UTF-8 locale (and the Latin-1 converter openbox reads xterm's title
# with), openbox's configuration and theme.
copy_tree() {
  local path
  for path in "$@"; do
    [ -e "$path" ] || { echo "vm_screenshots.sh: $path is not here; left out of the guest" >&2; continue; }
    mkdir -p "$vm_root$(dirname "$path")"
    cp -a "$path" "$vm_root$(dirname "$path")/"
  done
}
copy_tree /usr/share/X11/xkb /usr/share/X11/locale /etc/fonts /usr/share/fontconfig \
          /usr/share/fonts/truetype/liberation /usr/lib/locale/C.utf8 "$lib/gconv/gconv-modules.cache" "$lib/gconv/ISO8859-1.so" \
          /etc/xdg/openbox /usr/share/themes/Clearlooks
mkdir -p "$vm_root/usr/share/fonts/truetype/dejavu"
cp -a /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf "$vm_root/usr/share/fonts/truetype/dejavu/"
mkdir -p "$vm_root/shots/run"
cp "$source_dir/scripts/vm_shots/desktop.sh" "$vm_root/shots/desktop.sh"
index=0
for script in "${guest_scripts[@]}"; do
  index=$((index + 1))
  cp "$script" "$vm_root/shots/run/$(printf %02d "$index")-$(basename "$script")"
done

{
  vm_init_head
  cat <<INIT
export PATH=/usr/bin:/bin:/usr/sbin:/sbin HOME=/root LANG=C.UTF-8 XDG_RUNTIME_DIR=/tmp/runtime
mkdir -p /root /tmp/.X11-unix /tmp/runtime /var/lib/xkb /tmp/logs /dev/pts
# xterm needs pseudo-terminals.
mount -t devpts -o ptmxmode=0666 devpts /dev/pts
chmod 1777 /tmp/.X11-unix
chmod 700 /tmp/runtime
# The pictures' channel: no line translation on the second serial port.
stty -F /dev/ttyS1 raw -echo
echo "=== shots begin ==="
. /shots/desktop.sh
if desktop_start; then
  for script in /shots/run/*.sh; do
    echo "=== \$script ==="
    timeout $guest_timeout sh -c '. /shots/desktop.sh; . "\$1"' sh "\$script"
    echo "=== \$script ended with status \$? ==="
  done
fi
desktop_stop
for log in /tmp/logs/*; do [ -f "\$log" ] && send_file "logs/\${log##*/}" < "\$log"; done
echo "=== shots ended ==="
poweroff -f
INIT
} > "$vm_root/init"
chmod +x "$vm_root/init"

# --- boot and unpack ------------------------------------------------------------
echo "vm_screenshots.sh: booting the guest ($(du -sh "$vm_root" | cut -f1) of programs and data)" >&2
started=$(date +%s)
status=0
vm_boot "$guest_timeout" 1024M -serial mon:stdio -serial "file:$vm_work/channel.txt" || status=$?
echo "vm_screenshots.sh: the guest ran $(($(date +%s) - started)) s (accelerator ${STICKWISE_VM_ACCEL:-tcg})" >&2
sed -n '/=== shots begin ===/,$p' "$vm_work/console.txt"
if [ "$status" -eq 124 ]; then
  echo "vm_screenshots.sh: the virtual machine did not power off in time (see $vm_cache_dir/last-console.txt)" >&2
fi

# Blocks of "=== file NAME ===", base64 of the gzipped file, "=== end ===".
mkdir -p "$vm_work/files"
tr -d '\r' < "$vm_work/channel.txt" |
  awk -v dir="$vm_work/files" '
    /^=== file [^ ]+ ===$/ { name = $3; gsub("/", "_", name); out = dir "/" name ".b64"; next }
    /^=== end ===$/ { if (out != "") { close(out); print out }; out = ""; next }
    out != "" { print > out }' > "$vm_work/complete.txt"
mkdir -p "$out_dir/logs"
shots=0
failed=0
while read -r encoded; do
  name=$(basename "$encoded" .b64)
  case "$name" in
    logs_*) base64 -d < "$encoded" | gzip -dc > "$out_dir/logs/${name#logs_}" || failed=1 ;;
    *.xwd)
      # NAME@WxH+X+Y: one window, cut from the screen.
      picture=${name%.xwd}
      crop=()
      case "$picture" in *@*) crop=(-crop "${picture#*@}" +repage); picture=${picture%@*} ;; esac
      if base64 -d < "$encoded" | gzip -dc > "$vm_work/picture.xwd" &&
         convert "xwd:$vm_work/picture.xwd" "${crop[@]}" "png:$out_dir/$picture.png"; then
        echo "vm_screenshots.sh: $out_dir/$picture.png"
        shots=$((shots + 1))
      else
        echo "vm_screenshots.sh: the picture $name did not decode" >&2
        failed=1
      fi ;;
  esac
done < "$vm_work/complete.txt"
asked=$(grep -c '^=== shot ' "$vm_work/console.txt" || true)
echo "vm_screenshots.sh: $shots of $asked pictures; logs in $out_dir/logs"
if grep -q '^=== /shots/run/.* ended with status [1-9]' "$vm_work/console.txt"; then
  echo "vm_screenshots.sh: a guest script failed (its message is above)" >&2
  failed=1
fi
grep -q '^=== shots ended ===' "$vm_work/console.txt" ||
  { echo "vm_screenshots.sh: the guest did not finish (see $vm_cache_dir/last-console.txt)" >&2; failed=1; }
[ "$status" -eq 0 ] && [ "$failed" -eq 0 ] && [ "$shots" -gt 0 ] && [ "$shots" -eq "$asked" ] || exit 1
