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
    # Relative paths below the source folder, so that the next package
    # build takes its objects from the cache.
    export CCACHE_BASEDIR="$PWD"
    export CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Debian's hardening flags (stack protector, fortified functions, read-only
# relocations bound at start), as its own packages are built.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build-deb -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLORY_WERROR=ON \
    -DQUILLORY_BUILD_TESTS=OFF -DQUILLORY_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"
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
status=0
lintian --fail-on error --display-info "$deb" || status=$?

cp "$deb" .
echo "== $(basename "$deb") built and checked in $(($(date +%s) - started)) s; lintian status $status"
exit "$status"
