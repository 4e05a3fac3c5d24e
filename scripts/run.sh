#!/usr/bin/env bash
# Installs what is missing, builds Quorvel and starts the editor.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/build.sh
editor=$(cmake -D PRESET=default -P scripts/preset-dir.cmake)/ui/quorvel
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found. Start the editor under a virtual one with:"
    echo "  xvfb-run -a -s '-screen 0 1280x800x24' $editor"
    exit 1
fi
exec "$editor"
