#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a while:
# scripts/fuzz.sh [SECONDS] (default 60 each). New inputs that find a fault go
# into the target's corpus folder under tests/fuzz by hand, where the test
# build replays them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLORY_BUILD_FUZZ=ON -DQUILLORY_BUILD_TESTS=ON -DQUILLORY_BUILD_BENCH=OFF
# Every fuzz target that tests/fuzz/CMakeLists.txt defines, each for the same
# bounded time.
list=build-fuzz/tests/fuzz/fuzz-targets.txt
mapfile -t entries < "$list"
if [ "${#entries[@]}" -eq 0 ]; then
    echo "fuzz.sh: no fuzz targets in $list" >&2
    exit 1
fi
targets=()
for entry in "${entries[@]}"; do
    targets+=("fuzz_${entry%% *}")
done
cmake --build build-fuzz --target "${targets[@]}"
for entry in "${entries[@]}"; do
    name=${entry%% *}
    corpus=${entry#* }
    echo "fuzz.sh: fuzz_$name for $seconds seconds"
    work=$(mktemp -d)
    cp "tests/fuzz/$corpus"/* "$work"/
    "build-fuzz/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 "$work"
    rm -rf "$work"
done
