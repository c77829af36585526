#!/bin/sh
# Under Wine, with its own sound and X servers: the piece's window destroyed by another program
# (sent WM_DESTROY) ends the piece within two seconds with status 1 and one line on standard
# error, a few times over, since the window thread and the main loop race.
. "$(dirname "$0")/lib.sh"

for n in 1 2 3; do
    fresh_run
    start_zib
    if ! wait_for_window; then
        fail "run $n: no window appeared; stdout: $(cat "$run/stdout")"
        end_wine
        continue
    fi
    sleep "0.$((3 * n))"
    "$WINE" "$DESTROY_WINDOW" || fail "run $n: the helper found no window of the piece's"
    if ! wait_for_exit 20; then
        fail "run $n: still running two seconds after its window was destroyed"
        stop_zib
    fi
    said=$(tr -d '\r' <"$run/stderr" | grep -v '^ALSA lib ')
    [ "$status" = 1 ] || fail "run $n: status $status, expected 1"
    [ "$said" = "zib: lost the window: another program destroyed it" ] ||
        fail "run $n: said '$said' on standard error"
    end_wine
done

finish
