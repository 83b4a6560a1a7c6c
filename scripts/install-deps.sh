#!/usr/bin/env bash
# Installs every Debian package vorn needs to build, run and test. Safe to run again:
# apt is only asked when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache mold git clang-format python3
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev libgl-dev
  qt6-websockets-dev qt6-svg-dev qt6-webchannel-dev qt6-webengine-dev qt6-webengine-dev-tools
  qt6-declarative-dev qt6-positioning-dev qt6-translations-l10n qt6-wayland
  libsqlite3-dev sqlite3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick desktop-file-utils
  openbox xdotool at-spi2-core
  fonts-noto-cjk fonts-dejavu-core fonts-noto-color-emoji
  nodejs npm
  dbus dbus-x11 libxcb1-dev libx11-dev libsm-dev libice-dev
  xdg-desktop-portal xdg-desktop-portal-gtk
  at-spi2-core
)

missing=()
for p in "${packages[@]}"; do
  # nodejs may come from another source that already ships npm.
  if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
