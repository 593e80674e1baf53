#!/usr/bin/env bash
# The house style is .clang-format (clang-format 14, Debian 12's).
#   scripts/format.sh          rewrites every C++ file in the style
#   scripts/format.sh --check  lists the files that are not, and fails
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  bad=()
  for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    echo "Not in the house style (run scripts/format.sh):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files in the house style"
else
  clang-format -i "${files[@]}"
fi
