#!/usr/bin/env bash
# Runs one scripted session of the whole program (headless window backend,
# simulated stick: start, every page, every effect fired, a settings file
# opened, saved and closed, exit) under valgrind memcheck. Passes only with
# no invalid access (ERROR SUMMARY: 0 errors), nothing definitely or
# indirectly lost, and every step of the session done.
#
#   scripts/valgrind-run.sh            builds RelWithDebInfo in build-valgrind
#   BUILD_DIR=build-bench SKIP_BUILD=1 scripts/valgrind-run.sh
#                                      uses an existing build
# The full valgrind log is left in $BUILD_DIR/valgrind-run.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=${BUILD_DIR:-build-valgrind}
case "$build_dir" in /*) ;; *) build_dir="$root/$build_dir" ;; esac

if ! command -v valgrind >/dev/null; then
  scripts/deps.sh
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends valgrind
fi

if [ "${SKIP_BUILD:-0}" != 1 ]; then
  scripts/deps.sh
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$build_dir" -j2 stickwise_script_run
fi

program="$build_dir/bench/stickwise_script_run"
log="$build_dir/valgrind-run.log"
suppressions=()
[ -f scripts/valgrind.supp ] && suppressions=(--suppressions=scripts/valgrind.supp)

set +e
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
  --errors-for-leak-kinds=definite,indirect --track-origins=yes --error-exitcode=1 \
  "${suppressions[@]}" --log-file="$log" "$program"
status=$?
set -e

summary=$(grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable|All heap blocks were freed" "$log" | sed 's/^==[0-9]*== *//')
echo "$summary"
errors=$(grep -oE "ERROR SUMMARY: [0-9]+" "$log" | grep -oE "[0-9]+$" || echo missing)
definite=$(grep -oE "definitely lost: [0-9,]+ bytes" "$log" | grep -oE "[0-9,]+" | tr -d , || true)
indirect=$(grep -oE "indirectly lost: [0-9,]+ bytes" "$log" | grep -oE "[0-9,]+" | tr -d , || true)
# No leak summary at all means every block was freed.
definite=${definite:-0}
indirect=${indirect:-0}

if [ "$status" -ne 0 ] || [ "$errors" != 0 ] || [ "$definite" != 0 ] || [ "$indirect" != 0 ]; then
  echo "valgrind-run: FAILED (exit $status, errors $errors, definitely lost $definite, indirectly lost $indirect); see $log" >&2
  exit 1
fi
echo "valgrind-run: passed (log: $log)"
