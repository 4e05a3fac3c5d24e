#!/usr/bin/env bash
# Builds the libFuzzer targets with the fuzz preset (clang) and runs each for FUZZ_SECONDS (default 60)
# on a copy of its committed seed corpus; fails on a crash, a sanitizer finding or a broken property.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${FUZZ_SECONDS:-60}
targets=(pagefile codepage composers pagecheck livepage httprequest typinghelp sourcetree openelement)

bash scripts/deps.sh core fuzz
build=$(cmake -D PRESET=fuzz -P scripts/preset-dir.cmake)
cmake --preset fuzz
cmake --build --preset fuzz --parallel 2

# The committed corpus stays as it is: each run grows a copy. The page-file target saves a file per
# input and flushes it, so its scratch folder (TMPDIR) is in memory where there is /dev/shm.
work=$(mktemp -d)
scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$scratch"' EXIT
export TMPDIR=$scratch
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

failed=()
summary=()
for target in "${targets[@]}"; do
    corpus=$work/corpus-$target
    mkdir -p "$corpus"
    cp -R "$root/fuzz/corpus/$target/." "$corpus/"
    log=$work/$target.log
    echo "== fuzz_$target: ${seconds} s"
    status=0
    "$build/fuzz/fuzz_$target" "$corpus" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$artifacts/$target-" >"$log" 2>&1 || status=$?
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
    runs=$(sed -n 's/^stat::number_of_executed_units:[[:space:]]*//p' "$log" | tail -n 1)
    if ((status != 0)) || [ -z "$done_line" ]; then
        failed+=("$target")
        echo "fuzz_$target FAILED (exit $status); the end of its log:"
        tail -n 60 "$log"
        echo "inputs that failed are kept in $artifacts/"
    else
        echo "$done_line"
        grep -E '^stat::' "$log" || true
    fi
    summary+=("fuzz_$target: ${runs:-?} executions in ${seconds} s")
done

echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
    echo "fuzzing failed: ${failed[*]}"
    exit 1
fi
echo "${#targets[@]} passed, 0 failed"
