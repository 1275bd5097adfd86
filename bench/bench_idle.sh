#!/usr/bin/env bash
# Wake-ups of the real quillory while it idles with its window shown, against
# the bare QTextEdit program: each runs under strace, and after SETTLE seconds
# of start (default 10) the returns from the event loops' waits (poll, ppoll,
# epoll_wait, select) are counted for IDLE seconds (default 60), for the main
# thread and for all threads, and how many of them were a time-out, which is
# a timer's tick. On a private Xvfb with a private session bus, runtime and
# configuration folders, as bench_start.sh starts it.
# Usage: bench/bench_idle.sh [BUILD_DIR] [IDLE] [SETTLE]   (defaults: build 60 10)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
idle=${2:-60}
settle=${3:-10}
for program in "$build/bench/bench_bare" "$build/src/quillory"; do
    [ -x "$program" ] || { echo "bench_idle.sh: build first ($program is missing)" >&2; exit 1; }
done
command -v strace >/dev/null || { echo "bench_idle.sh: strace is missing" >&2; exit 1; }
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

# Runs a program under strace for the settle and idle time, then prints its
# wake-ups in the idle time: all threads, the main thread, and the time-outs
# among each.
measure() {
    local name=$1
    shift
    local trace="$work/$name.trace" pidfile="$work/$name.pid"
    strace -f -ttt -qq -e trace=poll,ppoll,epoll_wait,epoll_pwait,select,pselect6 -o "$trace" \
        -- sh -c 'echo $$ >"$0"; exec "$@"' "$pidfile" "$@" >/dev/null 2>&1 &
    local strace_pid=$!
    sleep "$settle"
    local from
    from=$(date +%s.%N)
    sleep "$idle"
    local to
    to=$(date +%s.%N)
    kill "$(cat "$pidfile")" 2>/dev/null || true
    wait "$strace_pid" 2>/dev/null || true
    awk -v from="$from" -v to="$to" -v main="$(cat "$pidfile")" -v name="$name" -v secs="$idle" '
        $2 >= from && $2 <= to && / = / {
            all++
            if ($1 == main) mainCount++
            if (/= 0 \(Timeout\)/) { allTimeouts++; if ($1 == main) mainTimeouts++ }
        }
        END {
            printf "%-10s in %d idle seconds: %5d wake-ups of all threads (%d time-outs), %5d of the main thread (%d time-outs)\n",
                name, secs, all, allTimeouts, mainCount, mainTimeouts
        }' "$trace"
}

echo "Wake-ups while idle with the window shown (returns from poll and the like, under strace)"
dbus-run-session -- bash -c "$(declare -f measure); work=$work settle=$settle idle=$idle; \
    measure quillory '$build/src/quillory'; measure bare '$build/bench/bench_bare'"
