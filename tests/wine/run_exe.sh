#!/bin/sh
# Runs a Windows program under Wine with its arguments, and waits for Wine's server to end. A
# failure names the program and its status, which Wine's quiet debug setting would not.
output=$(mktemp "${TMPDIR:-/tmp}/run_exe.XXXXXX")
trap 'rm -f "$output"' EXIT
"$WINE" "$@" >"$output" 2>&1
status=$?
"$WINESERVER" -w
cat "$output"
[ "$status" = 0 ] && exit 0
echo "run_exe: $1 ended with status $status" >&2
exit $status
