#!/usr/bin/env bash
# Formats every C and C++ source of the project with .clang-format, in place.
# With --check it changes nothing and fails when a file is not formatted, naming it.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=apply
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "$mode" = check ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
