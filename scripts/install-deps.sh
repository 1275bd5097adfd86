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
