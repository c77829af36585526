#!/bin/sh
# Fails, naming them, when a package of an install set in tools/install_deps.sh is not in Debian 12
# (bookworm, its updates or its security archive) as apt on this machine knows it: a misspelt
# name, or one that only another source offers. Without package lists it cannot tell (77, skipped).
set -u
cd "$(dirname "$0")/.." || exit 1
sets=$(sed -n 's/^\([a-z]*\):.*/\1/p' tools/install_deps.sh | sort -u)
# shellcheck disable=SC2086
packages=$(tools/install_deps.sh --list $sets) || exit 1
if [ -z "$(apt-cache madison apt 2>/dev/null)" ]; then
    echo "apt has no package lists here (apt-get update makes them)"
    exit 77
fi
# One line per version, as apt-cache madison prints them: NAME | VERSION | URI SUITE/main ARCH ...
# shellcheck disable=SC2086
found=$(apt-cache madison $packages 2>/dev/null |
    awk -F' [|] ' '$3 ~ / bookworm(-updates|-security)?\/main / { gsub(/ /, "", $1); print $1 }' | sort -u)
missing=""
for p in $packages; do
    echo "$found" | grep -qx "$p" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "not in Debian 12's main archive:$missing"
    exit 1
fi
echo "$(echo "$packages" | wc -l) packages in $(echo "$sets" | wc -w) sets, all in Debian 12"
