#!/usr/bin/env bash
# Installs the claude CLI pinned in package.json (with its lock file) into a cache folder outside the clone
# and prints the path of its native executable. The folder is reused while the pinned version and lock file
# are unchanged, so a warm cache never touches the network.
# Exit codes: 0 installed (path on stdout); 3 the npm registry cannot be reached (one line on stderr);
# 1 any other failure (npm's output on stderr).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
package=@anthropic-ai/claude-code
version=$(sed -n 's/^ *"@anthropic-ai\/claude-code": *"\([^"]*\)".*/\1/p' "$here/package.json" | head -n 1)
if [ -z "$version" ]; then
  echo "install-cli: no pinned version of $package in $here/package.json" >&2
  exit 1
fi
lock_hash=$(sha256sum "$here/package-lock.json" | cut -c1-16)

cache_root=${VORN_E2E_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/vorn-e2e}
dest=$cache_root/$version

# The native executable ships in the platform package, an optional dependency of the wrapper package.
case "$(uname -s)" in
  Linux) os=linux ;;
  Darwin) os=darwin ;;
  *) echo "install-cli: unsupported system $(uname -s)" >&2; exit 1 ;;
esac
case "$(uname -m)" in
  x86_64 | amd64) arch=x64 ;;
  aarch64 | arm64) arch=arm64 ;;
  *) echo "install-cli: unsupported machine $(uname -m)" >&2; exit 1 ;;
esac
libc=""
if [ "$os" = linux ] && ldd --version 2>&1 | grep -qi musl; then libc=-musl; fi
native=$dest/node_modules/$package-$os-$arch$libc/claude

installed() {
  [ -x "$native" ] && [ "$(cat "$dest/.vorn-installed" 2>/dev/null)" = "$version $lock_hash" ]
}

if installed; then
  echo "$native"
  exit 0
fi

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9
# Another run may have installed it while this one waited for the lock.
if installed; then
  echo "$native"
  exit 0
fi

work=$(mktemp -d "$cache_root/.install.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$here/package.json" "$here/package-lock.json" "$work/"
# The wrapper's install script only copies the native executable over a placeholder; it is not needed.
if ! (cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error \
  --fetch-retries=1 --fetch-timeout=60000) >"$work/npm.log" 2>&1; then
  if ! npm ping --fetch-retries=0 --fetch-timeout=15000 >/dev/null 2>&1; then
    echo "install-cli: the npm registry cannot be reached, so $package@$version cannot be installed" >&2
    exit 3
  fi
  echo "install-cli: npm ci of $package@$version failed:" >&2
  cat "$work/npm.log" >&2
  exit 1
fi

installed_native=$work/node_modules/$package-$os-$arch$libc/claude
if [ ! -x "$installed_native" ]; then
  echo "install-cli: $package@$version has no native executable for $os-$arch$libc" >&2
  exit 1
fi
echo "$version $lock_hash" >"$work/.vorn-installed"
rm -f "$work/npm.log"
rm -rf "$dest"
mv "$work" "$dest"
trap - EXIT
echo "$native"
