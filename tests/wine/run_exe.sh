#!/bin/sh
# Runs a Windows program under Wine with its arguments, and waits for Wine's server to end. A
# failure names the program and its status, which Wine's quiet debug setting would not.
# Once in a whole suite's run on a busy machine, Wine ended in well under a second with a failing
# status and nothing printed, before the program could have started (a gtest program prints its
# first line at once). That, and only that, is tried once more, and said; a program that fails
# in the same way twice fails.
output=$(mktemp "${TMPDIR:-/tmp}/run_exe.XXXXXX")
trap 'rm -f "$output"' EXIT
for try in 1 2; do
    "$WINE" "$@" >"$output" 2>&1
    status=$?
    "$WINESERVER" -w
    cat "$output"
    [ "$status" = 0 ] && exit 0
    echo "run_exe: $1 ended with status $status" >&2
    [ "$try" = 1 ] && [ ! -s "$output" ] || exit $status
    echo "run_exe: Wine ended before the program printed anything; once more" >&2
done
