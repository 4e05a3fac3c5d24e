#!/usr/bin/env bash
# Formats every C++ source in the repository with .clang-format; with --check, changes nothing and fails
# listing the files whose formatting differs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
check=0
case "${1:-}" in
    --check) check=1 ;;
    "") ;;
    *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
bash scripts/deps.sh format

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if ((check == 0)); then
    clang-format -i --style=file -- "${files[@]}"
    exit 0
fi
differ=()
for file in "${files[@]}"; do
    clang-format --style=file "$file" | cmp -s - "$file" || differ+=("$file")
done
if ((${#differ[@]})); then
    echo "formatting differs from .clang-format in ${#differ[@]} file(s); run scripts/format.sh:"
    printf '  %s\n' "${differ[@]}"
    exit 1
fi
echo "formatting: ${#files[@]} files match .clang-format"
