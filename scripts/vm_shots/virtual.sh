# fftest drives `stickwise --virtual` (in an xterm) while the main window
# runs beside it; guest script of scripts/vm_screenshots.sh (desktop.sh's
# helpers are loaded).
# Until the virtual stick has a window of its own, the main window runs on
# the simulated stick; once it has, add --window to virtual_args and shoot
# its window (the "Stickwise virtual" shot below).
virtual_args="--virtual --record /tmp/logs/virtual-fftest.jsonl"

xterm -geometry 180x26+0+610 -fa 'DejaVu Sans Mono' -fs 8 -T 'stickwise --virtual' \
  -l -lf /tmp/logs/virtual-fftest-terminal.txt -e stickwise $virtual_args &
terminal=$!
node=$(wait_virtual_node) || exit 1
echo "virtual.sh: the virtual stick is $node"

STICKWISE_SIMULATED_STICK=1 XDG_CONFIG_HOME=/tmp/config-simulated stickwise > /tmp/logs/main-window.txt 2>&1 &
main=$!
window=$(wait_window '^Stickwise - Joystick') || exit 1
xdotool windowmove --sync "$window" 0 0

# fftest reads effect numbers on its standard input: the sine, the
# constant force, the strong rumble, then -1 to end (which stops and
# erases its effects).
{
  sleep 3
  for effect in 0 1 4; do
    echo "$effect"
    sleep 2
  done
  shot virtual-fftest-playing
  echo -1
} | fftest "$node" > /tmp/logs/fftest.txt 2>&1
sleep 2
shot virtual-fftest-done
terminal_window=$(wait_window '^stickwise --virtual') && shot virtual-fftest-terminal "$terminal_window"
shot virtual-main-window "$window"

stop_program "$main"
stop_program "$terminal"
