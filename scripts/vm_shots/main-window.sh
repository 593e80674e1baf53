# The main window as a client of the virtual stick: it lists the virtual
# stick first (beside the simulated one) and picks it; on the Force Feedback
# page the Jolt button plays a jolt on it, and stickwise --virtual (in an
# xterm) shows what the window sent. Guest script of scripts/vm_screenshots.sh,
# with desktop.sh's helpers loaded.
start_virtual virtual-main-window || exit 1
start_main_window || exit 1

xdotool windowactivate --sync "$main_window" > /dev/null 2>&1
xdotool key --window "$main_window" ctrl+Tab ctrl+Tab
sleep 2
# The Jolt button sits at (117, 345) of the window's 768 x 576 layout, which
# scales with the window.
eval "$(xdotool getwindowgeometry --shell "$main_window")"
xdotool mousemove --window "$main_window" $((WIDTH * 117 / 768)) $((HEIGHT * 345 / 576)) click 1
sleep 3
shot virtual-main-window-jolt
shot virtual-main-window-jolt-terminal "$virtual_terminal"
shoot_virtual_window virtual-main-window-jolt-window

stop_program "$main_pid"
stop_program "$virtual_pid"
