#!/usr/bin/env bash
# Runs a command inside a headless KDE Plasma Wayland session of its own:
# a private session bus, KWin on a virtual screen with XWayland, kded5, and
# the desktop portal with KDE's backend. Everything started here is stopped
# by its PID when the command ends; the command's exit status is returned.
#
#   wayland-session.sh COMMAND [ARGUMENTS...]
#
# The command finds WAYLAND_DISPLAY, DISPLAY (XWayland), XDG_RUNTIME_DIR and
# DBUS_SESSION_BUS_ADDRESS set. Each wait is for an event (a socket, a bus
# name) and is bounded; a part that does not come up is named.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: wayland-session.sh COMMAND [ARGUMENTS...]" >&2
    exit 2
fi

# A crashing KDE program would otherwise start the crash reporter.
export KDE_DEBUG=1
export XDG_CURRENT_DESKTOP=KDE
export XDG_SESSION_TYPE=wayland
export KDE_FULL_SESSION=true
export KDE_SESSION_VERSION=5
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/run"
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
# XWayland puts its socket here.
mkdir -p /tmp/.X11-unix 2>/dev/null || true

pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "wayland-session.sh: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] || continue
        echo "--- ${log##*/} (last lines)" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}

# Waits up to 30 s for a file to appear, checking that its maker still runs.
wait_for_file() {
    local file=$1 pid=$2 what=$3
    for _ in $(seq 1 300); do
        [ -e "$file" ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "$what ended before $file appeared"
        sleep 0.1
    done
    fail "$what did not make $file within 30 s"
}

# Waits up to 30 s for a name on the session bus to be owned.
wait_for_name() {
    local name=$1 what=$2
    gdbus wait --session --timeout 30 "$name" || fail "$what did not take $name on the session bus within 30 s"
}

# The session bus.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" >"$work/dbus.log" 2>&1 &
pids+=($!)
wait_for_file "$work/bus" "${pids[-1]}" "dbus-daemon"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"

# KWin: the installed binary carries file capabilities that a container may
# refuse to execute, so a copy of it runs.
ls -d /tmp/.X11-unix/X* >"$work/x-before" 2>/dev/null || true
kwin=$(command -v kwin_wayland) || fail "kwin_wayland is not installed"
cp "$kwin" "$work/kwin_wayland"
# KWin offers its restricted interfaces (fake input, which the tests press
# and drag with) only to programs whose desktop file names them, unless told
# not to check.
KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 "$work/kwin_wayland" --virtual --no-lockscreen --xwayland --width 1280 --height 800 \
    --socket wayland-quillory >"$work/kwin.log" 2>&1 &
pids+=($!)
kwin_pid=${pids[-1]}
wait_for_file "$XDG_RUNTIME_DIR/wayland-quillory" "$kwin_pid" "kwin_wayland"
export WAYLAND_DISPLAY=wayland-quillory
wait_for_name org.kde.KWin "kwin_wayland"
wait_for_name org.kde.kglobalaccel "kwin_wayland"

# XWayland's display: KWin opens a new socket for it.
xdisplay=
for _ in $(seq 1 300); do
    for socket in /tmp/.X11-unix/X*; do
        [ -S "$socket" ] || continue
        grep -qx "$socket" "$work/x-before" || { xdisplay=":${socket##*/X}"; break; }
    done
    [ -n "$xdisplay" ] && break
    kill -0 "$kwin_pid" 2>/dev/null || fail "kwin_wayland ended"
    sleep 0.1
done
[ -n "$xdisplay" ] || fail "kwin_wayland opened no X11 socket for XWayland within 30 s"

kded5 >"$work/kded.log" 2>&1 &
pids+=($!)
wait_for_name org.kde.kded5 "kded5"

/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde >"$work/portal-kde.log" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.impl.portal.desktop.kde "xdg-desktop-portal-kde"
/usr/libexec/xdg-desktop-portal -r >"$work/portal.log" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.portal.Desktop "xdg-desktop-portal"

export DISPLAY="$xdisplay"
echo "wayland-session.sh: KWin on $WAYLAND_DISPLAY${DISPLAY:+, XWayland on $DISPLAY}" >&2

status=0
"$@" || status=$?
exit "$status"
