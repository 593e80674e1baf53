# SDL2's testhaptic drives the virtual stick (stickwise --virtual in an
# xterm): one effect of each kind the stick offers, each played for 5 s.
# Guest script of scripts/vm_screenshots.sh, with desktop.sh's helpers loaded.
start_virtual virtual-testhaptic || exit 1

# No udev runs in the guest: SDL finds the stick by scanning /dev/input.
SDL_JOYSTICK_DISABLE_UDEV=1 /usr/libexec/installed-tests/SDL2/testhaptic > /tmp/logs/testhaptic.txt 2>&1 &
haptic=$!
# Its window during the third effect (the constant force, from about 13 s),
# with the sine and the saw still on its scope; the terminal a little later.
sleep 15
shoot_virtual_window virtual-testhaptic-window
sleep 10
shot virtual-testhaptic-playing "$virtual_terminal"
wait "$haptic"
sleep 1
shot virtual-testhaptic-done "$virtual_terminal"

stop_program "$virtual_pid"
