#!/usr/bin/env bash
# Installs what is missing, checks the C++ layout and the library edges, builds vorn with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs every test. The last line is ctest's summary.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/install-deps.sh"
# The layout and edge checks take seconds, the build minutes: they go first.
"$root/scripts/check-format.sh"
python3 "$root/scripts/check-edges.py"

build=${VORN_TEST_BUILD_DIR:-$root/build-test}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON -DVORN_WERROR=ON -DVORN_UNITY=ON \
  -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
exec ctest --output-on-failure -j "$jobs"
