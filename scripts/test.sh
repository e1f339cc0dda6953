#!/usr/bin/env bash
# Every test: the unit and end-to-end tests in a normal build and again under address and
# undefined-behaviour sanitizers, a short smoke run of each fuzz target, desk-helper built for
# Linux against a headless X11 desktop that each of its tests starts and ends, the helpers built
# for release alone and everything built for release (warnings fatal, the compiler's optimiser
# warnings included: g++ warns of some things only at -O3), clang-tidy
# over the helpers' sources, and the sources' format.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc)
for preset in default asan fuzz linux release release-all; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

status=0
echo "== fuzz smoke runs"
ctest --test-dir build/fuzz -j "$jobs" --output-on-failure || status=1
echo "== sanitizer build"
ctest --preset asan -j "$jobs" || status=1
echo "== normal build"
ctest --preset default -j "$jobs" || status=1
echo "== Linux desktop"
ctest --preset linux -j "$jobs" || status=1
echo "== clang-tidy"
scripts/tidy.sh || status=1
echo "== format"
scripts/format.sh --check || status=1
exit $status
