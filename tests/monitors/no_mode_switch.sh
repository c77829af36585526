#!/bin/sh
# On a 1920x1080 server that can switch to 640x480 the piece leaves the mode alone for the whole
# run and shows the canvas enlarged four times in the middle; a RandR query from another client,
# which puts a switched mode back, leaves the picture as it was.
. "$(dirname "$0")/../e2e/lib.sh"

# The mode, asked through XF86VidMode (which, unlike a RandR query, changes nothing), a few
# times a second from before the piece starts until it has gone (or this script has).
(while [ ! -e "$run/stop_watching" ] && kill -0 $$ 2>/dev/null; do
    xvidtune -show 2>&1 | awk 'NF { print $1 }'
    sleep 0.1
done) >"$run/modes" &
watcher=$!

fresh_run
start_zib
if wait_for_window; then
    sleep 2
    expect_picture "at start" 4 320 60
    xrandr >/dev/null
    sleep 1
    expect_picture "after a RandR query" 4 320 60
    hold_esc_until_exit
    [ "$status" = 0 ] || fail "Esc ended the run with status $status, expected 0"
else
    fail "no window appeared; stdout: $(cat "$run/stdout")"
fi

touch "$run/stop_watching"
wait "$watcher"
modes=$(sort "$run/modes" | uniq -c | awk '{ printf "%s %s times; ", $2, $1 }')
echo "modes seen: $modes"
[ "$(sort -u "$run/modes")" = '"1920x1080"' ] || fail "the mode changed during the run: $modes"

finish
