#!/usr/bin/env bash
# Installs what is missing, builds Quorvel and runs every test (windows on the offscreen platform); arguments
# go to the configure step. As root, runs the file tests once more as a throwaway ordinary user, who is also the
# other user the preview server must refuse. Ends with one
# line for the whole run, "N passed, N failed" (and ", N skipped" when some were), and fails when any test did.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/build.sh "$@"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0
skipped=0

# The throwaway ordinary user: the preview server's test runs a client as this user, who must be refused.
user=quorvel-test
if [ "$(id -u)" = 0 ]; then
    id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
fi

# ctest's own counts, from the status of each test in its JUnit report: "run"
# passed, "notrun" and "disabled" did not run, anything else failed.
junit="$scratch/ctest.xml"
ctest --preset default --output-junit "$junit" || true
count() {
    local n
    n=$(grep -c "<testcase .*${1:-}" "$junit" 2>/dev/null) || true
    echo "${n:-0}"
}
tests=$(count)
if [ "$tests" -eq 0 ]; then
    echo "ctest reported no tests" >&2
    failed=1
else
    passed=$(count 'status="run"')
    skipped=$(($(count 'status="notrun"') + $(count 'status="disabled"')))
    failed=$((tests - passed - skipped))
fi

# Root may write read-only files and any folder, so the file tests run again as
# an ordinary user, the throwaway account, to cover what a user meets (CI runs as root).
if [ "$(id -u)" = 0 ]; then
    build=$(cmake -D PRESET=default -P scripts/preset-dir.cmake)
    asUser="$scratch/as-user"
    mkdir "$asUser"
    # Copied, since the build folder may sit where the user cannot reach.
    cp "$build/tests/core/test_pagefile" "$build/tests/ui/tst_badinput" "$build/tests/ui/tst_filecommands" "$asUser/"
    chown -R "$user:" "$asUser"
    chmod 755 "$scratch" "$asUser"
    for test in test_pagefile tst_badinput tst_filecommands; do
        echo "==== $test as the ordinary user $user"
        if setpriv --reuid="$user" --regid="$user" --init-groups env HOME="$asUser" TMPDIR="$asUser" \
            XDG_RUNTIME_DIR="$asUser" QT_QPA_PLATFORM=offscreen "$asUser/$test"; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
        fi
    done
fi

summary="$passed passed, $failed failed"
[ "$skipped" -gt 0 ] && summary+=", $skipped skipped"
echo "$summary"
[ "$failed" -eq 0 ]
