#!/usr/bin/env bash
# Installs what is needed and builds Quillory into build/. run.sh and test.sh
# both come here and configure the tree alike (warnings as errors), so that
# running one after the other rebuilds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then
    # Paths below the source folder hash alike, so other checkouts share the cache.
    export CCACHE_BASEDIR="$PWD"
    # Objects are alike whichever build folder made them (the sources are at
    # ../src from each), so build/ and build-deb/ share them too.
    export CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLORY_WERROR=ON
cmake --build build
