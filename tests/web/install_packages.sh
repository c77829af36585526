#!/bin/sh
# Installs the browser tests' npm packages from the committed lock into tests/web/node_modules,
# unless the same lock was installed there already.
set -eu
cd "$(dirname "$0")"
if [ -f node_modules/.zib-lock ] && cmp -s package-lock.json node_modules/.zib-lock; then
    exit 0
fi
npm ci --no-audit --no-fund
cp package-lock.json node_modules/.zib-lock
