#!/usr/bin/env bash
# Installs the Debian 12 packages Quorvel needs to build, test and run; skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev
  qt6-httpserver-dev qt6-websockets-dev libtidy-dev libattr1-dev libacl1-dev
  libpcre2-dev libgumbo-dev
  libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation
  xvfb xauth openbox x11-utils xdotool
  chromium acl attr
  clang libclang-rt-14-dev clang-format
  desktop-file-utils appstream dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
