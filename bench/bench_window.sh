#!/usr/bin/env bash
# Figures of the main window: cold start to a shown window (median of 15
# starts), resident memory at idle, and the cost of the pane tools' update. Runs on
# the display it is given, or on a private Xvfb when there is none.
# Usage: bench/bench_window.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build=${1:-build}
bench="$build/bench/bench_window"
[ -x "$bench" ] || { echo "bench_window.sh: build first ($bench is missing)" >&2; exit 1; }

xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$config"; }
config=$(mktemp -d)
trap cleanup EXIT
export XDG_CONFIG_HOME="$config"
export LANG=C
if [ -z "${DISPLAY:-}" ]; then
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 1 100); do [ -s "$display_file" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n 1 "$display_file")"
    rm -f "$display_file"
fi

# Median of 15 timed starts of a mode, in ms. The two modes take turns, so a
# change in the machine's load weighs on both alike.
"$bench" startup >/dev/null # warm the file cache once; the figures are the starts after it
"$bench" bare >/dev/null
window_times=()
bare_times=()
time_start() {
    local start end
    start=$(date +%s%N)
    "$bench" "$1" | head -n 1 >/dev/null
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
}
for _ in $(seq 1 15); do
    window_times+=("$(time_start startup)")
    bare_times+=("$(time_start bare)")
done
median() { printf '%s\n' "$@" | sort -n | sed -n 8p; }
window=$(median "${window_times[@]}")
bare=$(median "${bare_times[@]}")
echo "Start to a shown window ready for typing: median ${window} ms of 15 starts (limit 300 ms)"
echo "A bare QTextEdit window of the same size, started the same way: median ${bare} ms;" \
    "the window takes $(awk -v w="$window" -v b="$bare" 'BEGIN { printf "%.2f", w / b }')x (aim 1.15x)"
"$bench" memory
# The browser view of documents: its sandbox cannot start as root (as in the
# CI), so the measurement alone runs without it there.
if [ "$(id -u)" = 0 ]; then
    QTWEBENGINE_DISABLE_SANDBOX=1 "$bench" document
else
    "$bench" document
fi
if ldd "$bench" | grep -qi webengine; then
    echo "The window links the browser engine: it is loaded at every start"
else
    echo "The window does not link the browser engine: it is loaded with the first document"
fi
QT_QPA_PLATFORM=offscreen "$bench" idle
