#!/bin/sh
# The recorder's lossless frames of the piece, at the canvas's own size, through the flash
# analyser: calm frames keep within WCAG 2.3.1, the default frames do not (which shows that the
# analyser sees the flashes). Set by CTest: ZIB_RECORD, FLASH_ANALYSER, ZIB_DATA, ZIB_TUNE.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/zib-flash.XXXXXX")
trap 'rm -rf "$dir"' EXIT
failures=0
# Each row: the mode, the recorder's options for it, and the status the analyser must give.
for row in "default - 1" "calm --calm 0"; do
    set -- $row
    mode=$1 expected=$3
    options=""
    [ "$2" != - ] && options=$2
    if ! "$ZIB_RECORD" "$dir/$mode.mkv" --seconds 10 --scale 1 --data "$ZIB_DATA" \
        --tune "$ZIB_TUNE" $options 2>"$dir/record.log"; then
        echo "FAIL: the $mode recording: $(cat "$dir/record.log")"
        failures=$((failures + 1))
        continue
    fi
    "$FLASH_ANALYSER" "$dir/$mode.mkv" >"$dir/figures"
    status=$?
    echo "$mode:"
    cat "$dir/figures"
    if [ "$status" != "$expected" ]; then
        echo "FAIL: the analyser gave $status for the $mode frames, expected $expected"
        failures=$((failures + 1))
    fi
done
[ "$failures" = 0 ] && echo "all checks passed"
[ "$failures" = 0 ]
