#!/usr/bin/env bash
# Installs what is needed, builds Stickwise and starts it in the caller's
# folder (so a lone .FFB file there is opened, and the Open dialog starts
# there). Extra arguments go to the program; STICKWISE_SIMULATED_STICK=1
# adds a simulated stick.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DSTICKWISE_TESTS=OFF >/dev/null
cmake --build "$root/build" --target stickwise >/dev/null
exec "$root/build/stickwise" "$@"
