#!/usr/bin/env bash
# Installs the Debian 12 packages of the sets named on the command line, skipping what is already there:
#   core     build the Qt-free core alone (what the fuzz targets need besides clang)
#   run      build the editor and its preview module, and run them (core included)
#   test     what the tests and benchmarks add to run: GoogleTest, Google Benchmark, a headless browser, a
#            virtual display and the tools that drive it
#   fuzz     clang and its libFuzzer runtime, for the fuzz targets
#   format   clang-format, for scripts/format.sh
#   package  the install check's validators and the Debian package's tools
# Each script asks for the sets it needs, so that starting the editor never installs a browser or a compiler
# it does not use.
set -euo pipefail

names="core run test fuzz format package"
core="build-essential cmake ninja-build pkg-config libtidy-dev libpcre2-dev libgumbo-dev libattr1-dev libacl1-dev"
declare -A sets=(
    [core]="$core"
    [run]="$core qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev qt6-websockets-dev libgl-dev fonts-liberation"
    [test]="libgtest-dev libbenchmark-dev chromium xvfb xauth openbox x11-utils xdotool"
    [fuzz]="clang libclang-rt-14-dev"
    [format]="clang-format"
    [package]="desktop-file-utils appstream dpkg-dev file"
)

if (($# == 0)); then
    echo "usage: $0 SET... (sets: $names)" >&2
    exit 2
fi

packages=()
for set in "$@"; do
    [ -n "${sets[$set]:-}" ] || { echo "$0: no package set named '$set' (sets: $names)" >&2; exit 2; }
    read -r -d '' -a listed <<<"${sets[$set]}" || true # every word, across the lines
    packages+=("${listed[@]}")
done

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
