#!/usr/bin/env bash
# Installs everything Quillory needs to build, run and test on Debian 12.
# Run as root (or through sudo). Safe to run again: apt skips what is there.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config git
    # Qt 6 and the libraries the core links
    qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins zlib1g-dev libgl-dev
    # fonts: a Tahoma-compatible face and the fallback
    fonts-wine fonts-dejavu-core
    # the HTML parser of the work document
    libgumbo-dev
    # flag pictures for the language catalogue
    famfamfam-flag-png
    # tests: a real X server for the desktop tests, libFuzzer for the reply fuzzer
    xvfb xauth libfuzzer-14-dev clang
    # the launchers that read autostart entries, to test ours against them
    libglib2.0-bin dex systemd
    # drives the real program on the test X server
    xdotool
    # the document benchmark's yardstick (html2po)
    translate-toolkit
    # the document view of the panes
    qt6-webengine-dev libqt6webenginecore6-bin
    # spreadsheets: the user's office and its UNO SDK (cppumaker, headers)
    libreoffice-calc libreoffice-dev
    # hotkeys through xcb; tests: a tray host, a clipboard owner, a session bus
    libxcb1-dev libxcb-keysyms1-dev trayer xclip dbus dbus-x11
    # browser integration: the browser the end-to-end tests drive, and the
    # tools that pack the extension
    chromium zip openssl
    # packaging and its checks
    dpkg-dev fakeroot lintian desktop-file-utils appstream man-db groff-base bash-completion file
    # shared compiler cache, used by the build when present
    ccache
)

if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$0" "$@"
fi

export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
