#!/usr/bin/env bash
# Installs what is needed, builds Quillory with warnings as errors and runs
# every test. Starts what the tests need (an X server) and stops it by PID.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
bash scripts/check-format.sh

xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# A private X server for the tests that need a real one; -displayfd tells
# which display number it took.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
if [ ! -s "$display_file" ]; then
    echo "test.sh: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$display_file")"
rm -f "$display_file"

ctest --test-dir build -LE 'wayland|gnome|speech' --output-on-failure --parallel 2

# The window natively on Wayland: a headless KWin session with the desktop
# portal, which the script starts for these tests and stops by PID.
bash scripts/wayland-session.sh ctest --test-dir build -L wayland --output-on-failure

# The window natively under GNOME Shell: a headless GNOME session with the
# settings daemon's media keys, which the script starts and stops by PID.
bash scripts/gnome-session.sh ctest --test-dir build -L gnome --output-on-failure

# Speech: a sound server with a null sink and speech-dispatcher with
# espeak-ng, which the script starts for these tests and stops by PID.
bash scripts/speech-session.sh ctest --test-dir build -L speech --output-on-failure

# The headless tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
bash scripts/build.sh checked
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-checked -L core --output-on-failure --parallel 2
