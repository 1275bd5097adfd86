#!/usr/bin/env bash
# Builds Quillory's Debian package in build-deb/ (prefix /usr, tests left
# out), lists it, checks it with lintian and puts it in the top folder as
# quillory_<version>_<arch>.deb, ready for `apt install ./quillory_*.deb`.
# Says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
bash scripts/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then
    # The same flags and relative paths as build/, so its objects come from the cache.
    export CCACHE_BASEDIR="$PWD"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-deb -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLORY_WERROR=ON \
    -DQUILLORY_BUILD_TESTS=OFF -DQUILLORY_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build-deb
rm -f build-deb/quillory_*.deb
(cd build-deb && cpack -G DEB)
deb=$(ls build-deb/quillory_*.deb)

echo "== $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

# No errors; the warnings left are listed with their reasons in
# packaging/NOTES.md. Overrides are not used, so every tag shows here.
echo "== lintian"
lintian --fail-on error --display-info "$deb"

cp "$deb" .
echo "== $(basename "$deb") built in $(($(date +%s) - started)) s"
