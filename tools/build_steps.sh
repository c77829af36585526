# Steps shared by the scripts that build the libraries from Debian's source tarballs, read in with
# `. tools/build_steps.sh`; unpack and run_logged use the scratch folder $work and the $log they set.

say() { echo "build_deps: $*" >&2; }

# A package's tarball, from the lines of tools/fetch_sources.sh kept in $tarballs.
tarball() { echo "$tarballs" | awk -v p="$1" '$1 == p { print $3 }'; }

unpack() { # package -> the unpacked folder
    mkdir -p "$work/$1"
    tar -xf "$(tarball "$1")" -C "$work/$1"
    echo "$work/$1/$(ls "$work/$1")"
}

# A build step with its output kept back, and shown (its end) only when it fails.
run_logged() {
    if ! "$@" >"$log" 2>&1; then
        tail -40 "$log" >&2
        say "failed: $*"
        exit 1
    fi
}
