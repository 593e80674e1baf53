#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
#   0. the house-style check (scripts/format.sh --check),
#   1. the whole suite (unit, end-to-end, Qt offscreen, real-kernel and packaging tests),
#   2. the fuzzers for a bounded time (FUZZ_SECONDS each, default 60),
#   3. the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh kernel
scripts/format.sh --check
cmake -S . -B build -G Ninja
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600
scripts/fuzz.sh
scripts/sanitize.sh
