# fftest drives the virtual stick (stickwise --virtual in an xterm) while the
# main window runs beside it. Guest script of scripts/vm_screenshots.sh, with
# desktop.sh's helpers loaded.
start_virtual virtual-fftest || exit 1
start_main_window || exit 1

# fftest reads effect numbers on its standard input: the sine, the constant
# force, the strong rumble, then -1 to end (it stops and erases its effects).
{
  sleep 3
  for effect in 0 1 4; do
    echo "$effect"
    sleep 2
  done
  shot virtual-fftest-playing
  shoot_virtual_window virtual-fftest-window
  echo -1
} | fftest "$virtual_node" > /tmp/logs/fftest.txt 2>&1
sleep 2
shot virtual-fftest-done
shot virtual-fftest-terminal "$virtual_terminal"
shot virtual-main-window "$main_window"

stop_program "$main_pid"
stop_program "$virtual_pid"
