#!/usr/bin/env bash
# Configures and builds Quorvel with the default CMake preset after installing what is missing; arguments
# go to the configure step (e.g. -DQUORVEL_WERROR=ON). The build folder is the preset's.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/deps.sh run test
build=$(cmake -D PRESET=default -P scripts/preset-dir.cmake)
if [ -n "${QUORVEL_BUILD_DIR:-}" ] && [ "$(readlink -m "$QUORVEL_BUILD_DIR")" != "$(readlink -m "$build")" ]; then
    echo "QUORVEL_BUILD_DIR=$QUORVEL_BUILD_DIR: the build folder is set by CMakePresets.json ($build)" >&2
    exit 1
fi
cmake --preset default "$@"
cmake --build --preset default --parallel "$(nproc)"
