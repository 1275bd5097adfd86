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
for entry in ServiceReply:corpus RtfReader:corpus-rtf; do
    name=${entry%%:*}
    corpus=${entry#*:}
    cmake --build build-fuzz --target "fuzz_$name"
    work=$(mktemp -d)
    cp "tests/fuzz/$corpus"/* "$work"/
    "build-fuzz/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 "$work"
    rm -rf "$work"
done
