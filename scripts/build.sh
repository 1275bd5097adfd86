#!/usr/bin/env bash
# Installs what is needed and builds Quillory into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLORY_WERROR="${QUILLORY_WERROR:-OFF}"
cmake --build build
