#!/usr/bin/env bash
# Installs what is needed and builds Quillory into build/: `build.sh run` the
# programs and their loadable parts only, `build.sh test` (the default)
# everything, tests and benchmarks included. Both configure the tree alike
# (warnings as errors), so building one after the other rebuilds nothing.
# `build.sh checked` builds the headless tests and quillory-cli into
# build-checked/ with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-test}
case "$mode" in
    run|test) bash scripts/install-deps.sh "$mode" ;;
    checked) bash scripts/install-deps.sh test ;;
    *) echo "usage: build.sh [run|test|checked]" >&2; exit 2 ;;
esac
launcher=()
if command -v ccache >/dev/null; then
    # Paths below the source folder hash alike, so other checkouts share the cache.
    export CCACHE_BASEDIR="$PWD"
    # Objects are alike whichever build folder made them (the sources are at
    # ../src from each), so build/ and build-deb/ share them too.
    export CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ "$mode" = checked ]; then
    cmake -S . -B build-checked -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLORY_WERROR=ON \
        -DQUILLORY_SANITIZE=ON -DQUILLORY_BUILD_BENCH=OFF
    cmake --build build-checked --target core-tests
    exit 0
fi
cmake -S . -B build -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLORY_WERROR=ON
if [ "$mode" = run ]; then
    cmake --build build --target quillory-programs
else
    cmake --build build
fi
