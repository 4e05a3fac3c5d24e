#!/usr/bin/env bash
# Installs what is missing, builds Quorvel and runs every test (windows on the offscreen platform); arguments
# go to the configure step. As root, runs the file tests once more as a throwaway ordinary user, who is also the
# other user the preview server must refuse.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/build.sh "$@"
# The throwaway ordinary user: the preview server's test runs a client as this user, who must be refused.
user=quorvel-test
if [ "$(id -u)" = 0 ]; then
    id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
fi
ctest --preset default

# Root may write read-only files and any folder, so the file tests run again as
# an ordinary user, the throwaway account, to cover what a user meets (CI runs as root).
if [ "$(id -u)" = 0 ]; then
    build=$(cmake -D PRESET=default -P scripts/preset-dir.cmake)
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    # Copied, since the build folder may sit where the user cannot reach.
    cp "$build/tests/core/test_pagefile" "$build/tests/ui/tst_badinput" "$build/tests/ui/tst_filecommands" "$scratch/"
    chown -R "$user:" "$scratch"
    chmod 755 "$scratch"
    for test in test_pagefile tst_badinput tst_filecommands; do
        echo "==== $test as the ordinary user $user"
        setpriv --reuid="$user" --regid="$user" --init-groups \
            env HOME="$scratch" TMPDIR="$scratch" XDG_RUNTIME_DIR="$scratch" QT_QPA_PLATFORM=offscreen "$scratch/$test"
    done
fi
