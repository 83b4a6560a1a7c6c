# Shared settings of the build scripts (sourced, not run).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
# The compiler cache lives outside the clone so fresh clones reuse it.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/vorn-ccache}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Digests of unchanged files (the precompiled header is large) are remembered between compilations.
export CCACHE_INODECACHE=1
