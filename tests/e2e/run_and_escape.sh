#!/bin/sh
# The piece runs with its tune playing, shows the canvas doubled, and Esc ends it. On the usual
# server it fills the 640x480 screen; where EXPECT_ROOT names a larger screen (one that cannot
# switch to 640x480) it covers the screen and shows its 640x480 in the middle.
. "$(dirname "$0")/lib.sh"

fresh_run
start_zib
if ! wait_for_window; then
    fail "no window appeared; stdout: $(cat "$run/stdout")"
    finish
fi
sleep 2

# A screenshot can land while a present is half done; a few tries find a whole one.
for _ in 1 2 3 4 5; do
    xwd -root -silent >"$run/screen.xwd"
    screen=$("$EXAMINE" xwd "$run/screen.xwd")
    echo "screen: $screen"
    case "$screen" in *"doubled yes"*) break ;; esac
    sleep 0.3
done
case "$screen" in
"size ${EXPECT_ROOT:-640x480} doubled yes lit "*) ;;
*) fail "the screen does not show the doubled canvas: $screen" ;;
esac
lit=${screen##* lit }
if [ "$(awk "BEGIN { print ($lit > 0.2) }")" != 1 ]; then
    fail "the screen is almost black: $screen"
fi

hold_esc_until_exit
[ "$status" = 0 ] || fail "Esc ended the run with status $status, expected 0"
[ -s "$run/stdout" ] && fail "printed on a good run: $(cat "$run/stdout")"

sound=$("$EXAMINE" wav "$run/capture.wav")
echo "sound: $sound"
peak=${sound##* peak }
[ "${peak:-0}" -gt 1000 ] || fail "the captured sound is silent: $sound"

finish
