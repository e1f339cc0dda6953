#!/usr/bin/env bash
# Runs clang-tidy with .clang-tidy over the helpers' own sources, with the headers they include:
# desk/, pim/, voice/, tools/ and platform/ as the default preset compiles them, and the Linux
# desktop backend (platform/linux/) as the linux preset does. Tests, benchmarks and fuzz targets
# are not checked. Prints the findings and fails on any.
# TIDY_JOBS sets how many files are checked at once (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${TIDY_JOBS:-$(nproc)}

out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
files=0
# Checks the sources matching the pattern, as the preset compiles them.
check() {
  local preset=$1 pattern=$2
  # The compile database comes from configuring the preset.
  [ -f "build/$preset/compile_commands.json" ] || cmake --preset "$preset" >/dev/null
  run-clang-tidy -p "build/$preset" -j "$jobs" -quiet "^${root}/${pattern}" >"$out" 2>&1 || status=1
  # run-clang-tidy prints each command it runs, in colour, and clang-tidy the count of warnings in
  # library headers that it does not report; only the findings are kept.
  sed -e 's/\x1b\[[0-9;]*m//g' "$out" |
    grep -Ev '^(clang-tidy(-[0-9]+)? |[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$)' || true
  files=$((files + $(grep -cE '^clang-tidy(-[0-9]+)? ' "$out" || true)))
}
check default '(desk|pim|voice|tools|platform/(foundation|sim))/.*\.(c|cpp)$'
check linux 'platform/linux/.*\.(c|cpp)$'

if [ "$status" -ne 0 ]; then
  echo "clang-tidy: findings in the $files files checked" >&2
  exit 1
fi
echo "clang-tidy: $files files checked, no findings"
