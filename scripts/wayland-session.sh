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

session=wayland-session.sh
# shellcheck source=scripts/session-common.sh
source "$(dirname "$0")/session-common.sh"

# A crashing KDE program would otherwise start the crash reporter.
export KDE_DEBUG=1
export XDG_CURRENT_DESKTOP=KDE
export XDG_SESSION_TYPE=wayland
export KDE_FULL_SESSION=true
export KDE_SESSION_VERSION=5
unset DISPLAY WAYLAND_DISPLAY

# XWayland puts its socket here.
mkdir -p /tmp/.X11-unix 2>/dev/null || true

# The session bus.
start_bus bus DBUS_SESSION_BUS_ADDRESS dbus-daemon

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
