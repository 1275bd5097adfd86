#!/usr/bin/env bash
# Figures of the selection's translation and replacement (bench_selection),
# on a private Xvfb with openbox, which it starts and stops by PID.
# Usage: bench/bench_selection.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build=${1:-build}
bench="$build/bench/bench_selection"
[ -x "$bench" ] || { echo "bench_selection.sh: build first ($bench is missing)" >&2; exit 1; }

xvfb_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    true
}
trap cleanup EXIT
export LANG=C
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$display_file")"
rm -f "$display_file"
openbox --sm-disable 2>/dev/null &
wm_pid=$!
"$bench"
