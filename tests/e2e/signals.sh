#!/bin/sh
# SIGINT, SIGTERM and SIGHUP end a running piece through its shut-down, with the signal's status,
# and leave the display so that the next start works.
. "$(dirname "$0")/lib.sh"

for case in INT:2 TERM:15 HUP:1; do
    signal=${case%:*}
    expected=$((128 + ${case#*:}))
    fresh_run
    start_zib
    if ! wait_for_window; then
        fail "SIG$signal: no window appeared; stdout: $(cat "$run/stdout")"
        continue
    fi
    sleep 1
    kill -s "$signal" "$zib_pid"
    if ! wait_for_exit 20; then
        fail "SIG$signal: still running a second after the signal"
        stop_zib
        continue
    fi
    [ "$status" = "$expected" ] || fail "SIG$signal: status $status, expected $expected"
    [ -s "$run/stdout" ] && fail "SIG$signal: printed $(cat "$run/stdout")"
done

# The display is left usable: one more start runs and leaves on Esc.
fresh_run
start_zib
if wait_for_window; then
    sleep 1
    hold_esc_until_exit
    [ "$status" = 0 ] || fail "the start after the signals ended with status $status"
else
    fail "the start after the signals showed no window"
fi

finish
