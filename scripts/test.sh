#!/usr/bin/env bash
# Installs what is missing, builds Quorvel and runs every test (windows on the offscreen platform); arguments
# go to the configure step.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/build.sh "$@"
ctest --preset default
