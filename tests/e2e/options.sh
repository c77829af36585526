#!/bin/sh
# The piece's command line, with no display to open: --help prints the options and keys on one
# screen of 80 by 24 and ends with 0; an option it does not know gets one line on standard error
# naming it, and status 2. Set by CTest: ZIB.
set -u
unset DISPLAY
dir=$(mktemp -d "${TMPDIR:-/tmp}/zib-options.XXXXXX")
trap 'rm -rf "$dir"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for help in --help -h "--calm --help"; do
    # shellcheck disable=SC2086 # the options are words
    (cd "$dir" && "$ZIB" $help >"$dir/out" 2>"$dir/err")
    status=$?
    [ "$status" = 0 ] || fail "$help: status $status, expected 0"
    [ -s "$dir/err" ] && fail "$help: wrote on standard error: $(cat "$dir/err")"
    for word in --calm --window --help Esc M Alt+Enter F11; do
        grep -q -- "$word" "$dir/out" || fail "$help: the help does not name $word"
    done
    lines=$(wc -l <"$dir/out")
    widest=$(awk '{ if (length($0) > w) w = length($0) } END { print w + 0 }' "$dir/out")
    [ "$lines" -le 24 ] && [ "$widest" -le 80 ] ||
        fail "$help: the help takes $lines lines of up to $widest columns, more than 80x24"
done
echo "help: $lines lines, $widest columns at most"

for unknown in --calmly -x "--calm nonsense"; do
    # shellcheck disable=SC2086 # the options are words
    (cd "$dir" && "$ZIB" $unknown >"$dir/out" 2>"$dir/err")
    status=$?
    named=${unknown##* }
    echo "$unknown: status $status, $(cat "$dir/err")"
    [ "$status" = 2 ] || fail "$unknown: status $status, expected 2"
    [ -s "$dir/out" ] && fail "$unknown: wrote on standard output: $(cat "$dir/out")"
    [ "$(wc -l <"$dir/err")" = 1 ] && grep -q -- "'$named'" "$dir/err" ||
        fail "$unknown: not one line naming '$named': $(cat "$dir/err")"
done

[ "$failures" = 0 ] && echo "all checks passed"
[ "$failures" = 0 ]
