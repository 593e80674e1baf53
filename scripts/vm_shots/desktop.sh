# Helpers for the guest scripts of scripts/vm_screenshots.sh, sourced by the
# guest's busybox sh (no bash). The desktop is Xvfb on :1 (1280 x 1024) with
# openbox; what the programs print goes to /tmp/logs, which comes back to the
# host as OUT_DIR/logs.
#
#   shot NAME [WINDOW]      the screen, or one window (raised first) with its
#                           openbox frame, as OUT_DIR/NAME.png on the host
#   wait_window REGEX       waits (up to 60 s) for a window whose title
#                           matches, prints its id; 1 when none came
#   wait_virtual_node       waits (up to 60 s) for the virtual stick's event
#                           node, prints its path; 1 when none came
#   send_file NAME          standard input to the host, as OUT_DIR/NAME
#   stop_program PID        ends a program started in the background
#   start_virtual NAME      `stickwise $virtual_args --record /tmp/logs/NAME.jsonl`
#                           in an xterm along the bottom of the screen (its
#                           text also in /tmp/logs/NAME-terminal.txt); sets
#                           virtual_pid, virtual_node, virtual_terminal
#   start_main_window       the main window at the top left, on the simulated
#                           stick (it also lists the virtual one); sets
#                           main_pid, main_window
#   shoot_virtual_window NAME
#                           the virtual stick's own window, when virtual_args
#                           asks for one

# The virtual stick's command. Once it has a window of its own, add --window
# here: every guest script then shoots that window too.
virtual_args="--virtual --window"

export DISPLAY=:1

send_file() {
  { echo "=== file $1 ==="; gzip -c | base64; echo "=== end ==="; } > /dev/ttyS1
}

# The window with its openbox frame, as WIDTHxHEIGHT+X+Y on the screen
# (xwd -id leaves the frame out, so the host cuts it from the whole screen).
frame_geometry() {
  local info extents
  info=$(xwininfo -id "$1") || return 1
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  echo "$info" | awk -v extents="${extents:-0,0,0,0}" '
    /Absolute upper-left X:/ { x = $4 }
    /Absolute upper-left Y:/ { y = $4 }
    /Width:/ { w = $2 }
    /Height:/ { h = $2 }
    END {
      split(extents, e, ",")
      x -= e[1]; y -= e[3]; w += e[1] + e[2]; h += e[3] + e[4]
      if (x < 0) { w += x; x = 0 }
      if (y < 0) { h += y; y = 0 }
      printf "%dx%d+%d+%d\n", w, h, x, y
    }'
}

shot() {
  echo "=== shot $1 ===" >&2
  if [ -n "${2:-}" ]; then
    local geometry
    # Raised, so nothing covers it, and given a moment to repaint.
    xdotool windowactivate --sync "$2" > /dev/null 2>&1
    sleep 1
    geometry=$(frame_geometry "$2") || { echo "desktop.sh: no window $2 for $1" >&2; return 1; }
    xwd -silent -root | send_file "$1@$geometry.xwd"
  else
    xwd -silent -root | send_file "$1.xwd"
  fi
}

# Under TCG a Qt program takes seconds to show its window: poll, don't sleep.
# wait_for WHAT COMMAND [ARG...]: runs COMMAND every half second until it
# succeeds, at most 60 s.
wait_for() {
  local what=$1 tries=0
  shift
  while [ $tries -lt 120 ]; do
    "$@" && return 0
    sleep 0.5
    tries=$((tries + 1))
  done
  echo "desktop.sh: $what did not come within 60 s" >&2
  return 1
}

find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 | grep .; }

find_virtual_node() {
  local name
  for name in /sys/class/input/event*/device/name; do
    grep -q 'Stickwise Virtual' "$name" 2>/dev/null || continue
    name=${name%/device/name}
    echo "/dev/input/${name##*/}"
    return 0
  done
  return 1
}

wait_window() { wait_for "a window named '$1'" find_window "$1"; }
wait_virtual_node() { wait_for "the virtual stick" find_virtual_node; }

stop_program() {
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  return 0
}

start_virtual() {
  xterm -geometry 180x26+0+610 -fa 'DejaVu Sans Mono' -fs 8 -T 'stickwise --virtual' \
    -l -lf "/tmp/logs/$1-terminal.txt" -e stickwise $virtual_args --record "/tmp/logs/$1.jsonl" &
  virtual_pid=$!
  virtual_node=$(wait_virtual_node) || return 1
  virtual_terminal=$(wait_window '^stickwise --virtual') || return 1
  echo "desktop.sh: the virtual stick is $virtual_node" >&2
}

start_main_window() {
  STICKWISE_SIMULATED_STICK=1 XDG_CONFIG_HOME=/tmp/config-main stickwise >> /tmp/logs/main-window.txt 2>&1 &
  main_pid=$!
  main_window=$(wait_window '^Stickwise - Joystick') || return 1
  xdotool windowmove --sync "$main_window" 0 0
}

shoot_virtual_window() {
  local window
  case "$virtual_args" in
    *--window*) window=$(wait_window '^Stickwise [Vv]irtual') && shot "$1" "$window" ;;
  esac
  return 0
}

# openbox is up once it has set the root window's current desktop.
window_manager_up() { xdotool get_desktop > /dev/null 2>&1; }

desktop_start() {
  # Fonts cached once, before any program starts: two programs starting
  # together would otherwise both scan them.
  fc-cache > /tmp/logs/fc-cache.log 2>&1
  # No GLX: nothing here draws with OpenGL, and Mesa's software renderer
  # would cost the guest a lot of memory for nothing.
  Xvfb :1 -screen 0 1280x1024x24 -nolisten tcp -extension GLX > /tmp/logs/xvfb.log 2>&1 &
  wait_for "Xvfb" test -e /tmp/.X11-unix/X1 || return 1
  openbox > /tmp/logs/openbox.log 2>&1 &
  wait_for "openbox" window_manager_up || return 1
  echo "desktop.sh: Xvfb and openbox are up"
}

desktop_stop() {
  local pid
  for pid in $(pidof openbox Xvfb); do kill "$pid"; done
  sleep 1
}
