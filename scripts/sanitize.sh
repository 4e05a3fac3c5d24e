#!/usr/bin/env bash
# Builds Quorvel with the asan preset (AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test
# on the offscreen platform; any finding stops the test it happens in and fails the run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/deps.sh run test
cmake --preset asan -DQUORVEL_WERROR=ON "$@"
cmake --build --preset asan --parallel 2
ctest --preset asan
