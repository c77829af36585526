#!/bin/sh
# Under weston with Xwayland (1920x1080) the picture is a pass of the piece enlarged four times,
# centred on black, with square tiles, from the start and with new frames coming. The
# screenshots are of what weston shows, after any scaling of its own, not of the X screen.
. "$(dirname "$0")/../e2e/lib.sh"

screenshot() {
    rm -rf "$run/shots"
    mkdir "$run/shots"
    (cd "$run/shots" && weston-screenshooter) &&
        ffmpeg -loglevel error -y -i "$run"/shots/*.png -pix_fmt bgra "$1"
}

fresh_run
start_zib
if ! wait_for_window; then
    fail "no window appeared; stdout: $(cat "$run/stdout")"
    finish
fi
sleep 2
expect_picture "at start" 4 320 60
cp "$run/screen.xwd" "$run/first.xwd"
sleep 1
expect_picture "a second later" 4 320 60
cmp -s "$run/first.xwd" "$run/screen.xwd" && fail "the picture did not change in a second"

hold_esc_until_exit
[ "$status" = 0 ] || fail "Esc ended the run with status $status, expected 0"
finish
