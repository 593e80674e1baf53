#!/usr/bin/env bash
# Installs what is needed, builds Stickwise and starts it.
# Extra arguments go to the program; STICKWISE_SIMULATED_STICK=1 adds a simulated stick.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DSTICKWISE_TESTS=OFF
cmake --build build --target stickwise
exec build/stickwise "$@"
