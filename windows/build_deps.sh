#!/bin/sh
# Builds the Windows build's libraries (Allegro 4, libopenmpt, GoogleTest) with MinGW-w64 into a
# per-machine cache, and prints the prefix that holds them. Sources come only from Debian: Allegro
# and libopenmpt as source packages fetched and checked by tools/fetch_sources.sh, GoogleTest from
# the googletest package's /usr/src/googletest. The prefix is keyed by the tarballs' checksums
# and by this folder's scripts and patches, so a second run builds nothing.
#   windows/build_deps.sh        (progress on standard error, the prefix on standard output)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/zib/windows
jobs=${JOBS:-$(nproc)}
packages="allegro4.4 libopenmpt"
gtest_source=/usr/src/googletest

. "$here/../tools/build_steps.sh"

# One line for each package: NAME SHA256 TARBALL, the tarballs fetched and checked.
tarballs=$("$here/../tools/fetch_sources.sh" $packages)

# The key: both tarballs' checksums, the GoogleTest package's version, and everything in here
# that shapes the build.
key=$( {
    echo "$tarballs" | cut -d' ' -f1,2
    dpkg-query -W -f='googletest ${Version}\n' googletest
    cat "$here/build_deps.sh" "$here/../tools/build_steps.sh" "$here/toolchain.cmake" "$here"/patches/*.patch
} | sha256sum | cut -c1-16)
prefix=$cache/prefix-$key
if [ -f "$prefix/.complete" ]; then
    keep_only "$prefix"
    echo "$prefix"
    exit 0
fi

say "building the libraries into $prefix (once per machine)"
mkdir -p "$cache"
work=$(mktemp -d "$cache/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
staging=$work/prefix
toolchain=$here/toolchain.cmake
log=$work/log

allegro=$(unpack allegro4.4)
apply_patches "$allegro" "$here"/patches/allegro-*.patch
run_step "Allegro: configure" 0 cmake -S "$allegro" -B "$work/allegro-build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$staging" \
    -DSHARED=OFF -DWANT_EXAMPLES=OFF -DWANT_TESTS=OFF -DWANT_TOOLS=OFF -DWANT_DOCS=OFF \
    -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF
run_step "Allegro: compile" 0 cmake --build "$work/allegro-build" -j "$jobs"
run_step "Allegro: install" 0 cmake --install "$work/allegro-build"

build_openmpt "$(unpack libopenmpt)" "$staging" --host=x86_64-w64-mingw32 \
    CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix CFLAGS=-O2 CXXFLAGS=-O2

run_step "GoogleTest: configure" 0 cmake -S "$gtest_source" -B "$work/gtest-build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$staging" \
    -DBUILD_GMOCK=OFF
run_step "GoogleTest: compile" 0 cmake --build "$work/gtest-build" -j "$jobs"
run_step "GoogleTest: install" 0 cmake --install "$work/gtest-build"

publish "$staging" "$prefix"
keep_only "$prefix"
echo "$prefix"
