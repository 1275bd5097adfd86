#!/usr/bin/env bash
# Installs what Quillory needs on Debian 12: `install-deps.sh run` what
# building and running the programs needs, `install-deps.sh test` (the
# default) that and what the tests, benchmarks, fuzzers and the package
# build need too. Asks for sudo when not run as root. Safe to run again:
# apt skips what is there.
set -euo pipefail

mode=${1:-test}
case "$mode" in
    run|test) ;;
    *) echo "usage: install-deps.sh [run|test]" >&2; exit 2 ;;
esac

run_packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config git
    # Qt 6 and the libraries the core links
    qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins zlib1g-dev libgl-dev
    # the HTTP client of the translation service
    libcurl4-openssl-dev
    # fonts: a Tahoma-compatible face and the fallback, and fontconfig's
    # headers, through which the start reads the font configuration early
    fonts-wine fonts-dejavu-core libfontconfig-dev
    # the Japanese and Chinese interface texts
    fonts-droid-fallback
    # the HTML parser of the work document
    libgumbo-dev
    # the language detector that stands in for the web service's detection
    libcld2-dev
    # flag pictures for the language catalogue
    famfamfam-flag-png
    # the document view of the panes
    qt6-webengine-dev libqt6webenginecore6-bin
    # spreadsheets: the user's office and its UNO SDK (cppumaker, headers)
    libreoffice-calc libreoffice-dev
    # hotkeys through xcb
    libxcb1-dev libxcb-keysyms1-dev
    # the selection of other programs: the paste keys sent through XTest,
    # and XFixes' word of the selection's owner
    libxcb-xtest0-dev libxcb-xfixes0-dev
    # natively on Wayland: Qt's platform, and wl-paste, which watches the
    # clipboard without the focus
    qt6-wayland wl-clipboard
    # the tools that pack the browser extension
    zip openssl
    # translation on this computer: Apertium and a few of its language pairs
    apertium apertium-eng-spa apertium-eng-cat apertium-spa-cat apertium-fr-es apertium-es-pt
    # shared compiler cache, used by the build when present
    ccache
    # speaking a text: Qt's speech module with its speech-dispatcher plugin,
    # the service and its espeak-ng voices
    qt6-speech-dev qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
    # text recognition of screen areas and pictures: Tesseract's library and
    # its English data, which "Detect language" reads with
    libtesseract-dev tesseract-ocr-eng
    # the history and translation memory: Qt's SQLite driver (SQLite with
    # its full-text index)
    libqt6sql6-sqlite
)

test_packages=(
    # a real X server for the desktop tests, libFuzzer for the fuzz targets,
    # GNU time for the peak memory of programs fed hostile input
    xvfb xauth time libfuzzer-14-dev clang
    # the launchers that read autostart entries, to test ours against them
    libglib2.0-bin dex systemd
    # drives the real program on the test X server
    xdotool
    # the document benchmark's yardstick (html2po)
    translate-toolkit
    # a tray host, a clipboard owner, a session bus, a window manager
    trayer xclip dbus dbus-x11 openbox
    # the browser the end-to-end tests drive
    chromium
    # packaging and its checks
    dpkg-dev fakeroot lintian desktop-file-utils appstream man-db groff-base bash-completion file
    # the format check
    clang-format
    # a headless KDE Plasma Wayland session for the Wayland tests: KWin with
    # XWayland, kded5, the desktop portal with KDE's backend, and Qt 5's
    # Wayland platform for the KDE programs
    kwin-wayland kded5 xdg-desktop-portal xdg-desktop-portal-kde qtwayland5
    # a headless GNOME Wayland session for the GNOME tests: GNOME Shell on
    # Mutter, GNOME's and GTK's portal backends, the settings daemon whose
    # media keys run custom keybindings, and the AppIndicator extension,
    # which hosts tray icons
    gnome-shell mutter xdg-desktop-portal-gnome xdg-desktop-portal-gtk gnome-settings-daemon
    gnome-shell-extension-appindicator
    # the tests' pointer under KWin: a client of its fake-input protocol,
    # made with wayland-scanner from plasma-wayland-protocols
    libwayland-dev plasma-wayland-protocols
    # an Apertium server for the engine tests
    apertium-apy
    # the speech tests' sound server with a null sink, its recorder (parec)
    # and the measure of what was recorded
    pulseaudio pulseaudio-utils sox
    # the text recognition benchmark's yardstick (the tesseract command), and
    # a second language's data for the recognition tests
    tesseract-ocr tesseract-ocr-spa
    # xmllint, which checks the TMX files written against the TMX 1.4b DTD
    libxml2-utils
    # the editors whose selection the selection tests translate and replace
    mousepad xterm libreoffice-writer
)

packages=("${run_packages[@]}")
if [ "$mode" = test ]; then
    packages+=("${test_packages[@]}")
fi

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
