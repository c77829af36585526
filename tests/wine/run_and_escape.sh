#!/bin/sh
# Under Wine, with its own sound and X servers: the piece shows on the screen exactly what the
# Linux build's headless renderer draws from the same data, plays its tune, and Esc held ends it
# with status 0 and nothing printed.
. "$(dirname "$0")/lib.sh"

fresh_run
parecord -d capture.monitor --file-format=wav "$run/sound.wav" &
record_pid=$!
start_zib
if ! wait_for_window; then
    fail "no window appeared; stdout: $(cat "$run/stdout")"
    finish
fi
sleep 3

# Three seconds in is about pass 200; the search goes well past it. A screenshot lands while a
# present is half done now and then, and a second tear within one is rarer still, so a few tries
# find one that is whole or torn once.
for _ in 1 2 3; do
    xwd -root -silent >"$run/screen.xwd"
    if screen=$("$EXAMINE" frame "$ZIB_DATA" "$run/screen.xwd" 1800 2 0 0); then
        break
    fi
    sleep 0.3
done
echo "screen: $screen"
case "$screen" in
"pass "*", outside black" | "tear "*", outside black") ;;
*) fail "the screen is no pass the Linux renderer draws: $screen" ;;
esac

# With no window manager the keys go to the window under the pointer.
xdotool mousemove 320 240
hold_esc_until_exit
[ "$status" = 0 ] || fail "Esc ended the run with status $status, expected 0"
[ -s "$run/stdout" ] && fail "printed on a good run: $(cat "$run/stdout")"

kill "$record_pid" 2>/dev/null
wait "$record_pid" 2>/dev/null
check_sound gaps "$run/sound.wav"

finish
