#!/usr/bin/env bash
# Installs what the editor needs that is missing, builds the editor and its preview module alone (the run
# preset: no tests, no benchmarks) and starts the editor.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/deps.sh run
cmake --preset run
cmake --build --preset run --parallel "$(nproc)"
editor=$(cmake -D PRESET=run -P scripts/preset-dir.cmake)/ui/quorvel
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found. Start the editor under a virtual one (Debian package xvfb) with:"
    echo "  xvfb-run -a -s '-screen 0 1280x800x24' $editor"
    exit 1
fi
exec "$editor"
