#!/usr/bin/env bash
# Installs what is missing, builds Quorvel and starts the editor.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUORVEL_BUILD_DIR:-$root/build}
QUORVEL_BUILD_DIR=$build bash "$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found. Start the editor under a virtual one with:"
    echo "  xvfb-run -a -s '-screen 0 1280x800x24' $build/ui/quorvel"
    exit 1
fi
exec "$build/ui/quorvel"
