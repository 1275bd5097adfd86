#!/usr/bin/env bash
# Runs a command inside a headless GNOME Wayland session of its own: a
# private session bus and system bus, GNOME Shell on a virtual monitor, the
# settings daemon's media keys (which run the custom keybindings), and the
# desktop portal offered only GNOME's and GTK's backends, as on a plain GNOME
# install. Everything started here is stopped by its PID when the command
# ends; the command's exit status is returned.
#
#   gnome-session.sh COMMAND [ARGUMENTS...]
#
# The command finds WAYLAND_DISPLAY, XDG_RUNTIME_DIR, XDG_CURRENT_DESKTOP,
# DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS set. Each wait is for
# an event (a socket, a bus name) and is bounded; a part that does not come
# up is named. The seat has a keyboard only while a client of Mutter's
# RemoteDesktop interface holds a session: the command opens one itself.
set -euo pipefail

session=gnome-session.sh
# shellcheck source=scripts/session-common.sh
source "$(dirname "$0")/session-common.sh"

export XDG_CURRENT_DESKTOP=GNOME
export XDG_SESSION_DESKTOP=gnome
export XDG_SESSION_TYPE=wayland
export GNOME_SHELL_SESSION_MODE=user
unset DISPLAY WAYLAND_DISPLAY KDE_FULL_SESSION KDE_SESSION_VERSION

# Mutter starts XWayland when an X11 client comes; it puts its socket here.
mkdir -p /tmp/.X11-unix 2>/dev/null || true

# The system bus GNOME Shell asks (logind, accounts, ...): a private one,
# where those services are simply absent.
start_bus system-bus DBUS_SYSTEM_BUS_ADDRESS "dbus-daemon (system)"

# The session bus.
start_bus bus DBUS_SESSION_BUS_ADDRESS dbus-daemon

# Settings read at the shell's start: no hot corner (a pointer moved to the
# top left would open the overview), the AppIndicator extension, which hosts
# tray icons, and the tests' own, which hands out activation tokens.
extension=quillory-tests@quillory
mkdir -p "$XDG_DATA_HOME/gnome-shell/extensions"
cp -r "$(dirname "$0")/../tests/support/gnome-shell-extension" "$XDG_DATA_HOME/gnome-shell/extensions/$extension"
gsettings set org.gnome.desktop.interface enable-hot-corners false
gsettings set org.gnome.shell disable-user-extensions false
gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com', '$extension']"
gsettings set org.gnome.shell welcome-dialog-last-shown-version "'999'"

gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x800 \
    --wayland-display wayland-quillory >"$work/shell.log" 2>&1 &
pids+=($!)
shell_pid=${pids[-1]}
wait_for_file "$XDG_RUNTIME_DIR/wayland-quillory" "$shell_pid" "gnome-shell"
export WAYLAND_DISPLAY=wayland-quillory
wait_for_name org.gnome.Shell "gnome-shell"
wait_for_name org.gnome.Mutter.RemoteDesktop "gnome-shell"
wait_for_name org.quillory.TestShell "the tests' extension of gnome-shell"
# The shell starts in its overview, where new windows do not take the focus,
# and may show it again as its start animation ends: it is left until it
# stays left for a second.
overview() {
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.freedesktop.DBus.Properties."$1" org.gnome.Shell OverviewActive ${2:+"$2"}
}
stable=0
for _ in $(seq 1 300); do
    if [ "$(overview Get || true)" = "(<false>,)" ]; then
        stable=$((stable + 1))
        [ "$stable" -ge 10 ] && break
    else
        stable=0
        overview Set "<false>" >/dev/null || true
    fi
    kill -0 "$shell_pid" 2>/dev/null || fail "gnome-shell ended"
    sleep 0.1
done
[ "$stable" -ge 10 ] || fail "gnome-shell did not leave its overview within 30 s"
# Programs the bus starts get the session's settings too.
dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE XDG_RUNTIME_DIR \
    XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME DBUS_SYSTEM_BUS_ADDRESS

# The settings daemon's media keys run the custom keybindings.
/usr/libexec/gsd-media-keys >"$work/media-keys.log" 2>&1 &
pids+=($!)
wait_for_name org.gnome.SettingsDaemon.MediaKeys "gsd-media-keys"

# The portal with GNOME's and GTK's backends only: with KDE's also
# installed, the portal would take global shortcuts from it, which a GNOME
# install lacks.
mkdir -p "$work/portals"
for portal in gnome gtk; do
    cp "/usr/share/xdg-desktop-portal/portals/$portal.portal" "$work/portals/" \
        || fail "xdg-desktop-portal-$portal is not installed"
done
/usr/libexec/xdg-desktop-portal-gnome >"$work/portal-gnome.log" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.impl.portal.desktop.gnome "xdg-desktop-portal-gnome"
/usr/libexec/xdg-desktop-portal-gtk >"$work/portal-gtk.log" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.impl.portal.desktop.gtk "xdg-desktop-portal-gtk"
XDG_DESKTOP_PORTAL_DIR="$work/portals" /usr/libexec/xdg-desktop-portal -r >"$work/portal.log" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.portal.Desktop "xdg-desktop-portal"

echo "gnome-session.sh: GNOME Shell on $WAYLAND_DISPLAY" >&2

status=0
"$@" || status=$?
exit "$status"
