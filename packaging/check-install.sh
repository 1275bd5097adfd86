#!/usr/bin/env bash
# check-install.sh CMAKE BUILD_DIR VERSION APP_ID: installs the build into a
# temporary DESTDIR with the prefix /usr and checks the tree: the layout, the
# desktop entry, the metainfo, the manual pages, the completion, and that the
# installed quillory-cli runs from there and finds its data there.
set -euo pipefail
cmake=$1
build=$2
version=$3
id=$4

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

DESTDIR="$dest" "$cmake" --install "$build" --prefix /usr >/dev/null
usr="$dest/usr"

for f in bin/quillory bin/quillory-cli bin/quillory-browser-host; do
    [ -x "$usr/$f" ] || fail "$f is missing or not executable"
done
triplet=$(gcc -print-multiarch)
expected=(
    "share/applications/$id.desktop"
    "share/metainfo/$id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$id.svg"
    share/man/man1/quillory.1.gz
    share/man/man1/quillory-cli.1.gz
    share/man/man1/quillory-browser-host.1.gz
    "lib/$triplet/quillory/quillory-docview.so"
    "lib/$triplet/quillory/quillory-print.so"
    "lib/$triplet/quillory/quillory-unobridge.so"
    share/quillory/browser/quillory.crx
    share/quillory/browser/quillory.xpi
    share/bash-completion/completions/quillory-cli
    share/doc/quillory/copyright
    share/doc/quillory/changelog.gz
)
for f in "${expected[@]}"; do
    [ -f "$usr/$f" ] || fail "$f is missing"
done
[ -d "$usr/share/quillory" ] || fail "share/quillory is missing"
for size in 16 22 24 32 48 64 128 256; do
    png="$usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    if [ ! -f "$png" ]; then
        fail "the ${size} px icon is missing"
    elif ! file "$png" | grep -q "PNG image data, $size x $size,"; then
        fail "the ${size} px icon is $(file -b "$png")"
    fi
done

# The desktop's own validators, with nothing to say.
out=$(desktop-file-validate "$usr/share/applications/$id.desktop" 2>&1) || fail "desktop-file-validate failed"
[ -z "$out" ] || fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net --explain "$usr/share/metainfo/$id.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate: $out"
if grep -qE '^(E|W|I):' <<<"$out"; then
    fail "appstreamcli validate: $out"
fi
out=$(appstreamcli validate-tree --no-net "$usr" 2>&1) || fail "appstreamcli validate-tree: $out"

# The manual pages render without a warning.
for page in quillory quillory-cli quillory-browser-host; do
    warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $page: $warnings"
    MANWIDTH=80 man -l "$usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^EXIT STATUS" ||
        fail "man $page has no EXIT STATUS"
done
bash -n "$usr/share/bash-completion/completions/quillory-cli" || fail "the completion does not parse"

# The installed program runs from where it was installed and finds its data
# there, not in the build folder.
if out=$("$usr/bin/quillory-cli" --version); then
    [ "$(sed -n 1p <<<"$out")" = "quillory-cli $version" ] || fail "--version said: $out"
    [ "$(sed -n 2p <<<"$out")" = "data: $(realpath "$usr/share/quillory")" ] || fail "--version said: $out"
else
    fail "the installed quillory-cli --version failed"
fi

# The installed desktop program starts (offscreen, with a file to open and
# settings of its own) and ends the orderly way on SIGTERM.
printf 'Good morning\n' >"$dest/letter.txt"
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$dest/config" "$usr/bin/quillory" "$dest/letter.txt" \
    >"$dest/gui.log" 2>&1 &
gui=$!
# Ready once it catches SIGTERM (bit 15 of its caught-signal mask).
catches_term() {
    local mask
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$gui/status" 2>/dev/null) || return 1
    [ -n "$mask" ] && (((0x$mask >> 14) & 1))
}
for _ in $(seq 1 300); do
    catches_term && break
    kill -0 "$gui" 2>/dev/null || break
    sleep 0.1
done
if catches_term; then
    kill -TERM "$gui"
    status=0
    wait "$gui" || status=$?
    [ "$status" -eq 0 ] || fail "the installed quillory ended with $status on SIGTERM: $(cat "$dest/gui.log")"
else
    kill -KILL "$gui" 2>/dev/null || true
    status=0
    wait "$gui" || status=$?
    fail "the installed quillory did not get ready (status $status): $(cat "$dest/gui.log")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures checks of the installed tree failed" >&2
    exit 1
fi
echo "the installed tree is sound"
