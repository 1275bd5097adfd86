#!/usr/bin/env bash
# The real quillory against a bare QTextEdit program of the same window size:
# each started as a user starts it, in turns, and timed until its window is
# painted on the X server; medians of 75 starts each (fewer leave the ratio
# a few hundredths up or down from run to run), and the idle memory of
# both. On a private Xvfb (black root) with a private session bus, runtime
# and configuration folders, so that the one-instance check, the bus
# registration and the hotkey grabs are all real.
# Usage: bench/bench_start.sh [BUILD_DIR] [COUNT]   (defaults: build 75)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
count=${2:-75}
for program in "$build/bench/bench_start" "$build/bench/bench_bare" "$build/src/quillory"; do
    [ -x "$program" ] || { echo "bench_start.sh: build first ($program is missing)" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
mkdir -m 700 "$work/config" "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" LANG=C
unset QT_QPA_PLATFORM
Xvfb -displayfd 3 -br -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
dbus-run-session -- "$build/bench/bench_start" "$count" "$build/src/quillory" -- "$build/bench/bench_bare"
