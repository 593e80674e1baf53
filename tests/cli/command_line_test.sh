#!/usr/bin/env bash
# The program's command-line conventions, checked on the built binary:
# --help and --version print on standard output and end with 0, with or
# without a display; terminal errors start with "stickwise:".
# Usage: command_line_test.sh PATH_TO_STICKWISE
set -u
program=${1:?usage: command_line_test.sh PATH_TO_STICKWISE}
failures=0
checks=0
out=$(mktemp) err=$(mktemp) runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"   # keeps Qt's own notice about it off stderr
trap 'rm -rf "$out" "$err" "$runtime"' EXIT

# check NAME EXPECTED_CODE STDOUT_START STDERR_EXACT -- ENV... -- ARGS...
check() {
  local name=$1 code=$2 want_out=$3 want_err=$4
  shift 4
  local environment=()
  while [ "$1" != "--" ]; do environment+=("$1"); shift; done
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${environment[@]}" "$program" "$@" >"$out" 2>"$err" </dev/null
  local got=$?
  local ok=1
  [ "$got" -eq "$code" ] || { echo "$name: exit $got, expected $code"; ok=0; }
  [ "$(head -c ${#want_out} "$out")" = "$want_out" ] || { echo "$name: stdout [$(cat "$out")]"; ok=0; }
  [ "$(cat "$err")" = "$want_err" ] || { echo "$name: stderr [$(cat "$err")], expected [$want_err]"; ok=0; }
  checks=$((checks + 1))
  [ "$ok" -eq 1 ] && echo "ok: $name" || failures=$((failures + 1))
}

check "--help, no display" 0 "usage:  stickwise [" "" -- --help
check "--help, offscreen window" 0 "usage:  stickwise [" "" QT_QPA_PLATFORM=offscreen -- --help
check "--version" 0 "stickwise 1.00 (build 1)" "" -- --version
check "--version, offscreen window" 0 "stickwise 1.00 (build 1)" "" QT_QPA_PLATFORM=offscreen -- --version
check "-h on the terminal" 0 "usage:  stickwise [" "" -- -h
check "-? on the terminal" 0 "usage:  stickwise [" "" -- "-?"
check "/h on the terminal" 0 "usage:  stickwise [" "" -- /h
check "-a on the terminal" 0 "Application 	Stickwise" "" -- -a
check "wrong flag" 255 "" "stickwise: Invalid flag 'z'" -- -z
check "wrong argument" 255 "" 'stickwise: Illegal argument "x"!' -- x
check "unknown long option" 255 "" 'stickwise: Unknown option "--frobnicate" (try --help)' -- --frobnicate
check "-- ends the flags" 255 "" 'stickwise: Illegal argument "-h"!' -- -- -h
check "-- ends the terminal options" 255 "" 'stickwise: Illegal argument "--list"!' -- -- --list
check "no display" 255 "" "stickwise: cannot open the main window: no display available (set DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM)" --
check "--virtual --window, no display" 2 "" "stickwise: --window needs a display (DISPLAY or WAYLAND_DISPLAY); without one, leave --window out to follow the stick on the terminal" -- --virtual --window
check "--window without --virtual" 2 "" "stickwise: --window goes with --virtual (usage: stickwise --virtual [--window] [--record FILE] | stickwise --twin INDEX|NODE [--record FILE] | stickwise --lint FILE | stickwise --diff A B | stickwise --replay FILE [INDEX | NODE])" -- --lint x.jsonl --window

echo "$(( checks - failures )) passed, $failures failed"
[ "$failures" -eq 0 ]
