#!/usr/bin/env bash
# Installs what is missing, builds vorn (Release) and starts it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/install-deps.sh"

# A folder of its own: reusing a developer's build/ would switch it to Release without tests, leaving
# stale test programs behind, and would keep its sanitizer setting.
build=${VORN_BUILD_DIR:-$root/build-release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_SANITIZE=OFF -DVORN_WERROR=ON \
  -DVORN_HARDEN=ON -DVORN_UNITY=ON -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target vorn

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "vorn: no display found; to run it without one: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
exec "$build/src/app/vorn" "$@"
