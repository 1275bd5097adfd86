#!/usr/bin/env bash
# Installs what is needed, builds Quillory and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh run
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display to show Quillory on (DISPLAY and WAYLAND_DISPLAY are unset)" >&2
    exit 1
fi
exec build/src/quillory "$@"
