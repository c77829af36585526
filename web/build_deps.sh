#!/bin/sh
# Builds the web build's libraries with emscripten into a per-machine cache, and prints the prefix
# that holds them: Allegro 4's portable core with the web platform of web/allegro, and libopenmpt.
# Sources come only from Debian's source packages, fetched and checked by tools/fetch_sources.sh.
# The prefix is keyed by the tarballs' checksums, emscripten's version, this script, the patches
# and the platform's sources, so a second run builds nothing.
#   web/build_deps.sh        (progress on standard error, the prefix on standard output)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/zib/web
jobs=${JOBS:-$(nproc)}

. "$here/../tools/build_steps.sh"

# Debian's emscripten finds its own node modules only here; configure's test programs run under
# node, whose fetch would shadow emscripten's own.
export NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch
command -v emcc >/dev/null || { say "no emcc: install Debian's emscripten (make deps)"; exit 1; }

tarballs=$("$here/../tools/fetch_sources.sh" allegro4.4 libopenmpt)
checksum() { echo "$tarballs" | awk -v p="$1" '$1 == p { print $2 }'; }
emcc_version=$(emcc --version | head -1)

# libopenmpt's build depends on nothing of ours but its options (the shared ones and these), so
# it has a key and a cache folder of its own and is not built again when only the platform
# changes. Its loaders report a file that is no module by throwing, and its C interface catches
# that: without -fexceptions emscripten cannot catch, and such a file would end the program with
# no word. Built for size and as LTO objects, so the link drops what the piece never calls (most
# of the loaders' code).
openmpt_cflags="-Oz -flto -fexceptions"
openmpt_key=$(echo "$(checksum libopenmpt) $emcc_version $openmpt_cflags $openmpt_options" |
    sha256sum | cut -c1-16)
openmpt_prefix=$cache/openmpt-$openmpt_key

key=$( {
    echo "$tarballs" | cut -d' ' -f1,2
    echo "$emcc_version $openmpt_key"
    cat "$here/build_deps.sh" "$here/../tools/build_steps.sh" "$here"/patches/*.patch
    find "$here/allegro" -type f | LC_ALL=C sort | xargs cat
} | sha256sum | cut -c1-16)
prefix=$cache/prefix-$key
if [ -f "$prefix/.complete" ]; then
    keep_only "$prefix"
    keep_only "$openmpt_prefix"
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/log

if [ ! -f "$openmpt_prefix/.complete" ]; then
    say "libopenmpt into $openmpt_prefix (once per machine)"
    # No --host: its config.sub does not know emscripten's triplet, and emconfigure sets the
    # compilers.
    openmpt_configure=emconfigure openmpt_make=emmake
    build_openmpt "$(unpack libopenmpt)" "$work/openmpt-prefix" CFLAGS="$openmpt_cflags" \
        CXXFLAGS="$openmpt_cflags"
    publish "$work/openmpt-prefix" "$openmpt_prefix"
fi

say "Allegro's core and the web platform into $prefix (once per machine)"
staging=$work/prefix
allegro=$(unpack allegro4.4)
apply_patches "$allegro" "$here"/patches/allegro-*.patch

# One file of Allegro's core or of the web platform into the objects folder, its object named
# after its path; run in the unpacked folder, whose include folder it reads.
compile_allegro_file() { # file
    echo "compiling $1"
    emcc -Oz -flto -DALLEGRO_SRC -Wno-deprecated-declarations -I"$here/allegro/include" -Iinclude \
        -I"$here/allegro" -c "$1" -o "$work/objects/$(echo "${1#"$here"/}" | tr / _).o"
}

# The files named on standard input, $jobs at a time: each of $jobs workers takes every $jobs-th
# file in turn.
compile_allegro_files() {
    cat >"$work/files"
    workers=""
    for worker in $(seq "$jobs"); do
        awk -v n="$jobs" -v k="$worker" 'NR % n == k % n' "$work/files" | (
            while read -r file; do
                compile_allegro_file "$file" || exit 1
            done
        ) &
        workers="$workers $!"
    done
    failed=""
    for pid in $workers; do
        wait "$pid" || failed=1
    done
    [ -z "$failed" ]
}

# The portable core: every file of the library's own lists of its core and its C drawing code;
# file access as on Unix; then the web platform.
core=$(awk '/^set\(ALLEGRO_SRC_(C_)?FILES$/ { in_list = 1; next } /\)/ { in_list = 0 }
            in_list { print $1 }' "$allegro/cmake/FileList.cmake")
mkdir -p "$work/objects" "$staging/lib" "$staging/include"
# shellcheck disable=SC2086
printf '%s\n' $core src/unix/ufile.c "$here"/allegro/*.c >"$work/sources"
(cd "$allegro" && run_step "Allegro: compile" "$(wc -l <"$work/sources")" \
    compile_allegro_files <"$work/sources")
run_step "Allegro: archive" 0 emar rcs "$staging/lib/liballeg.a" "$work"/objects/*.o
cp -R "$allegro/include/." "$here/allegro/include/." "$staging/include/"
cp "$here/allegro/web_library.js" "$staging/lib/allegro_web.js"
cp -R "$openmpt_prefix/include/." "$staging/include/"
cp "$openmpt_prefix/lib/libopenmpt.a" "$staging/lib/"

publish "$staging" "$prefix"
keep_only "$prefix"
keep_only "$openmpt_prefix"
echo "$prefix"
