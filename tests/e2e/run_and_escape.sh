#!/bin/sh
# The piece runs with its tune playing and shows on the screen exactly what the headless renderer
# draws from the same data, enlarged and centred on black as EXPECT_PLACE says ("K X Y": the
# scale and the picture's top-left corner; "2 0 0", the 640x480 screen, unless set), also after
# another window has covered part of it and gone; Esc held ends it with status 0. EXPECT_PRESENT
# ("server" or "cpu") names the present it must have taken, the second one saying so on standard
# error; EXPECT_PLACE "none" leaves the screen unread (8-bit screens, which examine cannot read).
. "$(dirname "$0")/lib.sh"

fresh_run
start_zib
if ! wait_for_window; then
    fail "no window appeared; stdout: $(cat "$run/stdout")"
    finish
fi
sleep 1
# A window over a corner of the black and of the picture; the piece redraws both once it goes.
xlogo -geometry 400x300+0+0 &
cover_pid=$!
sleep 0.5
kill "$cover_pid"
wait "$cover_pid" 2>/dev/null
sleep 1

if [ "${EXPECT_PLACE:-}" = none ]; then
    screen="not read"
fi
# Two seconds in is about pass 120; the search goes well past it. A screenshot lands while a
# present is half done now and then, so a few tries find one that is whole or torn once.
for _ in 1 2 3 4 5; do
    [ "${EXPECT_PLACE:-}" = none ] && break
    xwd -root -silent >"$run/screen.xwd"
    if screen=$("$EXAMINE" frame "$ZIB_DATA" "$run/screen.xwd" 1800 ${EXPECT_PLACE:-2 0 0}); then
        break
    fi
    sleep 0.3
done
echo "screen: $screen"
case "$screen" in
"pass "*", outside black" | "tear "*", outside black" | "not read") ;;
*) fail "the screen is not a pass of the piece enlarged at ${EXPECT_PLACE:-2 0 0} on black: $screen" ;;
esac

hold_esc_until_exit
[ "$status" = 0 ] || fail "Esc ended the run with status $status, expected 0"
[ -s "$run/stdout" ] && fail "printed on a good run: $(cat "$run/stdout")"
on_processor=$(grep -c '^zib: the picture is enlarged on the processor: ' "$run/stderr")
case "${EXPECT_PRESENT:-}:$on_processor" in
":"* | server:0 | cpu:1) ;;
*) fail "expected the ${EXPECT_PRESENT} present; standard error: $(cat "$run/stderr")" ;;
esac

check_sound wav "$run/capture.wav"

finish
