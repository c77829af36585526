#!/bin/sh
# Fetches Debian source packages' upstream tarballs, each checked against the checksum in its .dsc,
# into a per-machine cache, and prints one line for each package: NAME SHA256 TARBALL. Only what
# is missing or does not match is fetched, with apt and a private source list (nothing else is
# downloaded, and the machine's own lists are left alone). The libraries' build scripts call it.
#   tools/fetch_sources.sh PACKAGE...   (progress on standard error)
set -eu
cache=${XDG_CACHE_HOME:-$HOME/.cache}/zib
sources=$cache/sources
apt_dir=$cache/apt

say() { echo "fetch_sources: $*" >&2; }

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

checked() { # package: its .dsc and the tarball it names are here and match
    [ -f "$sources/$1.dsc" ] && orig=$(dsc_orig "$sources/$1.dsc") && [ -n "$orig" ] &&
        echo "${orig% *}  $sources/${orig#* }" | sha256sum -c --status 2>/dev/null
}

mkdir -p "$sources"
need=""
for p in "$@"; do
    checked "$p" || need="$need $p"
done

if [ -n "$need" ]; then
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
        if ! checked "$p"; then
            say "the tarball of $p does not match the checksum in its .dsc"
            exit 1
        fi
    done
fi

for p in "$@"; do
    orig=$(dsc_orig "$sources/$p.dsc")
    echo "$p ${orig% *} $sources/${orig#* }"
done
