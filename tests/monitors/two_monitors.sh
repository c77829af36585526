#!/bin/sh
# On one X screen of two monitors side by side the picture lies wholly on the primary monitor,
# at the largest whole size that fits it and centred there, and nothing of it shows on the
# other, also where the monitors differ in size and the server offers a mode (2560x1440) that
# matches none of them; undocked from an external primary while it plays, the picture moves to
# the monitor left. Needs a server that starts with one 1920x1080 output, DUMMY0, can turn on
# DUMMY1, and offers 2560x1440 and 1280x720.
. "$(dirname "$0")/../e2e/lib.sh"

xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0 ||
    fail "no second monitor"

# Sets up a layout with xrandr ($2), then checks the monitor found ($3) and the picture the
# piece shows: enlarged $4 times at $5,$6.
check_layout() {
    sh -c "$2" >/dev/null || fail "$1: could not set up the layout"
    found=$("$PRIMARY_MONITOR")
    [ "$found" = "$3" ] || fail "$1: the primary monitor is $found, expected $3"
    fresh_run
    start_zib
    if ! wait_for_window; then
        fail "$1: no window appeared; stdout: $(cat "$run/stdout")"
        return
    fi
    sleep 2
    expect_picture "$1" "$4" "$5" "$6"
    hold_esc_until_exit
    [ "$status" = 0 ] || fail "$1: Esc ended the run with status $status, expected 0"
}

check_layout "primary on the right" "xrandr --output DUMMY1 --primary" \
    1920x1080+1920+0 4 2240 60
check_layout "no primary: the first Xinerama screen" "xrandr --noprimary" \
    1920x1080+0+0 4 320 60
# A RandR 1.5 monitor of a size of its own, smaller than the output it is on.
check_layout "primary monitor smaller than its output" \
    "xrandr --setmonitor '*small' 1600/423x900/238+1920+0 DUMMY1" 1600x900+1920+0 3 2240 90
check_layout "a smaller primary on the right" \
    "xrandr --delmonitor small; xrandr --addmode DUMMY1 1280x720 &&
     xrandr --output DUMMY1 --mode 1280x720 --right-of DUMMY0 --primary" 1280x720+1920+0 3 2080 0
check_layout "the larger primary on the left" "xrandr --output DUMMY0 --primary" \
    1920x1080+0+0 4 320 60

# Undocking while it plays: the external primary turned off, the screen shrinks to the monitor
# left, and the picture follows it there.
xrandr --output DUMMY1 --primary
fresh_run
start_zib
if wait_for_window; then
    sleep 2
    expect_picture "docked, on the external primary" 3 2080 0
    xrandr --output DUMMY1 --off
    sleep 1
    expect_picture "undocked" 4 320 60
    hold_esc_until_exit
    [ "$status" = 0 ] || fail "undocked: Esc ended the run with status $status, expected 0"
else
    fail "undocking: no window appeared; stdout: $(cat "$run/stdout")"
fi

finish
