#!/bin/sh
# Builds the Windows build's libraries (Allegro 4, libopenmpt, GoogleTest) with MinGW-w64 into a
# per-machine cache, and prints the prefix that holds them. Sources come only from Debian: Allegro
# and libopenmpt as source packages fetched by apt and checked against their .dsc, GoogleTest from
# the googletest package's /usr/src/googletest. The prefix is keyed by the tarballs' checksums
# and by this folder's scripts and patches, so a second run builds nothing.
#   windows/build_deps.sh        (progress on standard error, the prefix on standard output)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/zib/windows
jobs=${JOBS:-$(nproc)}
packages="allegro4.4 libopenmpt"
gtest_source=/usr/src/googletest

say() { echo "build_deps: $*" >&2; }

# apt with a private list of Debian's source index, so the machine's own lists are left alone.
apt_dir=$cache/apt
private_apt() {
    apt-get -q -o APT::Sandbox::User="$(id -un)" -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources" \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
        -o Dir::State::Status=/var/lib/dpkg/status "$@"
}

# The orig tarball named in a .dsc, with its SHA-256 from the .dsc's Checksums-Sha256 field.
dsc_orig() { # dsc -> "sha256 name"
    awk '/^Checksums-Sha256:/ { in_field = 1; next } /^[^ ]/ { in_field = 0 }
         in_field && $3 ~ /\.orig\.tar\./ { print $1, $3; exit }' "$1"
}

# Leaves $sources/NAME.dsc and the orig tarball it names, both checked; fetches only what is
# missing or does not match.
sources=$cache/sources
fetch_sources() {
    mkdir -p "$sources"
    need=""
    for p in $packages; do
        dsc=$sources/$p.dsc
        if [ -f "$dsc" ] && orig=$(dsc_orig "$dsc") && [ -n "$orig" ] &&
            echo "${orig% *}  $sources/${orig#* }" | sha256sum -c --status 2>/dev/null; then
            continue
        fi
        need="$need $p"
    done
    [ -z "$need" ] && return 0

    say "fetching the source packages:$need"
    mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    cat >"$apt_dir/sources/debian-src.sources" <<EOT
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOT
    private_apt update >&2
    for p in $need; do
        # Only the .dsc and the upstream tarball: Debian's own patches are for its Linux build.
        # apt-helper checks each file against the hash in the signed index as it downloads.
        private_apt source --print-uris "$p" 2>/dev/null | awk -v want='\\.(dsc|orig\\.tar\\.[a-z0-9]+)$' \
            '/^\x27/ && $2 ~ want { gsub(/\x27/, "", $1); print $1, $2, $4 }' >"$sources/$p.uris"
        [ "$(wc -l <"$sources/$p.uris")" = 2 ] || { say "no source package $p in the archive"; exit 1; }
        while read -r uri name hash; do
            /usr/lib/apt/apt-helper -q -o APT::Sandbox::User="$(id -un)" download-file "$uri" "$sources/$name" "$hash" >&2
            case "$name" in *.dsc) cp "$sources/$name" "$sources/$p.dsc" ;; esac
        done <"$sources/$p.uris"
        orig=$(dsc_orig "$sources/$p.dsc")
        if ! echo "${orig% *}  $sources/${orig#* }" | sha256sum -c --status; then
            say "${orig#* } does not match the checksum in its .dsc"
            exit 1
        fi
    done
}

fetch_sources

# The key: both tarballs' checksums, the GoogleTest package's version, and everything in here
# that shapes the build.
key=$( {
    for p in $packages; do dsc_orig "$sources/$p.dsc"; done
    dpkg-query -W -f='googletest ${Version}\n' googletest
    cat "$here/build_deps.sh" "$here/toolchain.cmake" "$here"/patches/*.patch
} | sha256sum | cut -c1-16)
prefix=$cache/prefix-$key
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

say "building the libraries into $prefix (once per machine)"
work=$(mktemp -d "$cache/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
staging=$work/prefix
toolchain=$here/toolchain.cmake
log=$work/log

unpack() { # package -> the unpacked folder
    orig=$(dsc_orig "$sources/$1.dsc")
    mkdir -p "$work/$1"
    tar -xf "$sources/${orig#* }" -C "$work/$1"
    echo "$work/$1/$(ls "$work/$1")"
}

run_logged() {
    if ! "$@" >"$log" 2>&1; then
        tail -40 "$log" >&2
        say "failed: $*"
        exit 1
    fi
}

say "Allegro"
allegro=$(unpack allegro4.4)
for patch in "$here"/patches/allegro-*.patch; do
    run_logged patch -d "$allegro" -p1 --forward -i "$patch"
done
run_logged cmake -S "$allegro" -B "$work/allegro-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$staging" -DSHARED=OFF \
    -DWANT_EXAMPLES=OFF -DWANT_TESTS=OFF -DWANT_TOOLS=OFF -DWANT_DOCS=OFF -DWANT_ALLEGROGL=OFF \
    -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF
run_logged cmake --build "$work/allegro-build" -j "$jobs"
run_logged cmake --install "$work/allegro-build"

say "libopenmpt"
openmpt=$(unpack libopenmpt)
# PKG_CONFIG_LIBDIR points nowhere so that no library of the host is picked up.
(cd "$openmpt" && run_logged ./configure --host=x86_64-w64-mingw32 \
    CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix CFLAGS=-O2 CXXFLAGS=-O2 \
    PKG_CONFIG_LIBDIR=/nonexistent --prefix="$staging" --enable-static --disable-shared \
    --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
    --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
    --without-pulseaudio --without-portaudio --without-portaudiocpp --without-sdl2 \
    --without-sndfile --without-flac)
run_logged make -C "$openmpt" -j "$jobs"
run_logged make -C "$openmpt" install

say "GoogleTest"
run_logged cmake -S "$gtest_source" -B "$work/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$staging" -DBUILD_GMOCK=OFF
run_logged cmake --build "$work/gtest-build" -j "$jobs"
run_logged cmake --install "$work/gtest-build"

touch "$staging/.complete"
# Another run may have finished the same prefix meanwhile; either copy is the same.
mv -T "$staging" "$prefix" 2>/dev/null || [ -f "$prefix/.complete" ]
echo "$prefix"
