#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time (FUZZ_SECONDS, default 60),
# starting from the kept corpus. A finding fails the run and is left in build-fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
seconds="${FUZZ_SECONDS:-60}"
export CC=clang CXX=clang++
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTICKWISE_TESTS=OFF \
  -DSTICKWISE_FUZZ=ON -DSTICKWISE_SANITIZE=ON \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link"
cmake --build build-fuzz --target fuzz_ffb_read fuzz_parse_args fuzz_hiddesc
mkdir -p build-fuzz/findings
for target in ffb_read parse_args hiddesc; do
  work="build-fuzz/corpus-$target"
  mkdir -p "$work"
  cp -n fuzz/corpus/$target/* "$work"/ 2>/dev/null || true
  echo "== fuzz_$target for ${seconds}s"
  rc=0
  build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build-fuzz/findings/$target- "$work" fuzz/corpus/$target \
    >"build-fuzz/fuzz_$target.log" 2>&1 || rc=$?
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)' \
    "build-fuzz/fuzz_$target.log" || true
  if [ "$rc" -ne 0 ]; then
    tail -n 40 "build-fuzz/fuzz_$target.log" >&2
    echo "fuzz_$target found a problem; see build-fuzz/findings" >&2
    exit 1
  fi
done
