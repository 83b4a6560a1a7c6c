#!/usr/bin/env bash
# Fails when a C++ file under src/, tests/ or bench/ differs from what clang-format makes of it with the
# repository's .clang-format; clang-format's messages name the file and line.
set -euo pipefail
source "$(dirname "$0")/common.sh"

cd "$root"
find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
  xargs -0 -n 64 -P "$jobs" clang-format --dry-run -Werror
