#!/bin/sh
# Installs the browser tests' npm packages from the committed lock into DIR/node_modules, with
# npm's cache in DIR too, unless the same lock was installed there already.
#   tests/web/install_packages.sh DIR    (CTest gives a folder of the build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
if [ -f "$dir/node_modules/.zib-lock" ] && cmp -s "$here/package-lock.json" "$dir/node_modules/.zib-lock"; then
    exit 0
fi
mkdir -p "$dir"
cp "$here/package.json" "$here/package-lock.json" "$dir/"
cd "$dir"
if ! npm ci --no-audit --no-fund --no-update-notifier --cache "$dir/npm-cache"; then
    echo "web_packages: npm could not install the browser tests' packages from $(npm config get registry)" >&2
    exit 1
fi
cp package-lock.json node_modules/.zib-lock
