#!/usr/bin/env bash
# Checks that the C++ sources are laid out as .clang-format says; with --fix,
# lays them out so.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'tools/*.cpp')
if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run -Werror "${files[@]}" 2>"$report"; then
    grep -E '^[^ ].*: (error|warning):' "$report" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' >&2
    echo "check-format.sh: run 'bash scripts/check-format.sh --fix'" >&2
    exit 1
fi
echo "check-format.sh: ${#files[@]} files formatted as .clang-format says"
