# Steps shared by the scripts that build the libraries from Debian's source tarballs, read in with
# `. tools/build_steps.sh`; they work in the scratch folder $work with $jobs compilers at a time,
# and keep each step's output in $log.

say() { echo "build_deps: $*" >&2; }

# A package's tarball, from the lines of tools/fetch_sources.sh kept in $tarballs.
tarball() { echo "$tarballs" | awk -v p="$1" '$1 == p { print $3 }'; }

unpack() { # package -> the unpacked folder
    mkdir -p "$work/$1"
    tar -xf "$(tarball "$1")" -C "$work/$1"
    echo "$work/$1/$(ls "$work/$1")"
}

# A build step, named as it starts, its output kept in the log. Its progress shows as it goes:
# CMake's own "[ 42%] ..." lines, and each compiled file counted against the step's total (a
# libtool compile, or a "compiling FILE" line); when it fails, the end of the log.
run_step() { # name total command...   (total 0: nothing to count)
    name=$1 total=$2
    shift 2
    say "$name"
    { "$@" 2>&1 && rm -f "$log.failed" || touch "$log.failed"; } | tee "$log" |
        awk -v name="$name" -v total="$total" '
            /^\[ *[0-9]+%\]/ { print "build_deps: " name " " $0; fflush(); next }
            total > 0 && (/--mode=compile/ || /^compiling /) {
                file = $NF
                sub(/.*`/, "", file)
                printf "build_deps: %s [%d/%d] %s\n", name, ++done, total, file
                fflush()
            }' >&2
    if [ -f "$log.failed" ]; then
        tail -40 "$log" >&2
        say "failed: $*"
        exit 1
    fi
}

# Applies the patches of a build, each as it is named, to an unpacked source folder.
apply_patches() { # folder patch...
    folder=$1
    shift
    for patch in "$@"; do
        run_step "patch $(basename "$patch")" 0 patch -d "$folder" -p1 --forward -i "$patch"
    done
}

# libopenmpt's options in both builds: the static library alone, without the player, the
# examples, the tests or any of the optional codecs and outputs.
openmpt_options="--enable-static --disable-shared --disable-openmpt123 --disable-examples
    --disable-tests --disable-doxygen-doc --without-zlib --without-mpg123 --without-ogg
    --without-vorbis --without-vorbisfile --without-pulseaudio --without-portaudio
    --without-portaudiocpp --without-sdl2 --without-sndfile --without-flac"

# Configures, builds and installs libopenmpt from its unpacked folder into a prefix, with the
# platform's configure arguments (compilers, host, flags); $openmpt_configure and $openmpt_make
# go before configure and make where a toolchain wraps them (emscripten's emconfigure and emmake).
# PKG_CONFIG_LIBDIR points nowhere so that no library of the host is picked up.
build_openmpt() { # folder prefix configure-argument...
    folder=$1 into=$2
    shift 2
    # shellcheck disable=SC2086
    (cd "$folder" && run_step "libopenmpt: configure" 0 ${openmpt_configure:-} ./configure "$@" \
        PKG_CONFIG_LIBDIR=/nonexistent --prefix="$into" $openmpt_options)
    total=$(make -n -C "$folder" 2>/dev/null | grep -c -- --mode=compile || true)
    run_step "libopenmpt: compile" "$total" ${openmpt_make:-} make -C "$folder" -j "$jobs"
    run_step "libopenmpt: install" 0 ${openmpt_make:-} make -C "$folder" install
}

# Publishes a finished staging folder as the prefix it was built for. Another run may have
# finished the same prefix meanwhile; either copy is the same.
publish() { # staging prefix
    touch "$1/.complete"
    mv -T "$1" "$2" 2>/dev/null || [ -f "$2/.complete" ]
}

# Marks a prefix as used, and removes the cache's other folders of its kind (what earlier keys
# built, and the scratch folders of runs that were killed) that no run has used for a day: a
# day's grace keeps those of other checkouts on the machine that still build with them.
keep_only() { # prefix
    [ -d "$1" ] && touch "$1"
    kind=$(basename "$1" | sed 's/-[^-]*$//')
    find "$(dirname "$1")" -mindepth 1 -maxdepth 1 \( -name "$kind-*" -o -name 'work.*' \) \
        ! -path "$1" -mmin +1440 -exec rm -rf {} +
}
