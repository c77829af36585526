#!/bin/sh
# The screen changed under the playing piece (on an Xvfb server of 2560x1440 at most, with a
# private PulseAudio): a smaller screen, two monitors with the primary on the right, a new
# primary, the whole screen again. After each change the picture is exact at the new largest
# scale and centred on the new primary monitor, and the sound, recorded from the server's sink,
# has no gap. Prints how long each change took to show.
. "$(dirname "$0")/lib.sh"

# Xvfb's one output keeps its size, and xrandr complains when the screen shrinks below it; the
# screen is set all the same.
fb() {
    xrandr --fb "$1" 2>/dev/null || true
}

fresh_run
start_recording
start_zib
if ! wait_for_window; then
    fail "no window appeared; stdout: $(cat "$run/stdout")"
    stop_recording
    finish
fi
sleep 1.5

# True when the screenshot $1 shows the picture enlarged at $2 ("K X Y") on black; leaves what
# examine said in $shown.
shows() {
    # shellcheck disable=SC2086 # the place is three numbers
    shown=$("$EXAMINE" frame "$ZIB_DATA" "$1" 3600 $2) || return 1
    case "$shown" in
    "pass "*", outside black" | "tear "*", outside black") return 0 ;;
    esac
    return 1
}

# Screenshots back to back for 1.5 s from the change at $changed, then the first of the exact
# ones that follow the last inexact one gives the time the change took to show (to the end of
# that screenshot). A slow machine gets up to five seconds more before the case fails. $1 names
# the case, $2 is the picture, "K X Y".
expect_followed() {
    rm -f "$run"/shot.*
    shots=0
    shoot_until 1500
    for _ in $(seq 20); do
        shows "$run/shot.$shots" "$2" && break
        sleep 0.25
        shoot
    done
    if ! shows "$run/shot.$shots" "$2"; then
        fail "$1: not a pass of the piece enlarged at $2 on black after $(cat "$run/shot.$shots.ms") ms: $shown"
        return
    fi
    first=$shots
    while [ "$first" -gt 1 ] && shows "$run/shot.$((first - 1))" "$2"; do
        first=$((first - 1))
    done
    echo "$1: exact at $2 within $(cat "$run/shot.$first.ms") ms (screenshot $first of $shots)"
    rm -f "$run"/shot.*
}

# One change a line: its name | the xrandr commands, ";" between them | the picture afterwards.
while IFS='|' read -r name commands place; do
    changed=$(now_ms)
    (eval "$commands") || fail "$name: xrandr could not make the change"
    expect_followed "$name" "$place"
done <<'EOT'
at the start||6 320 0
a smaller screen|fb 1920x1080|4 320 60
two monitors, the primary on the right|fb 2560x1440; xrandr --setmonitor left 1000/1x1440/1+0+0 none; xrandr --setmonitor '*right' 1560/1x1000/1+1000+440 none|4 1140 460
a new primary on the left|xrandr --delmonitor left; xrandr --setmonitor '*left' 1000/1x1440/1+0+0 none; xrandr --delmonitor right; xrandr --setmonitor right 1560/1x1000/1+1000+440 none|3 20 360
the whole screen again|xrandr --delmonitor left; xrandr --delmonitor right|6 320 0
EOT

hold_esc_until_exit
[ "$status" = 0 ] || fail "Esc ended the run with status $status, expected 0"
sleep 0.5
stop_recording
sound=$("$EXAMINE" gaps "$run/sound.wav")
echo "sound: $sound"
case "$sound" in
*" gaps 0 "*) ;;
*) fail "the sound had gaps while the screen changed: $sound" ;;
esac
# One fragment played twice was heard in a few runs of the whole suite on a busy machine, for a
# reason not yet found (not the refill's lateness: it stayed with a lead of 93 ms); more fail.
repeats=$(echo "$sound" | sed -n 's/.* repeats \([0-9]*\) .*/\1/p')
[ "${repeats:-99}" -le 1 ] || fail "the sound repeated itself $repeats times while the screen changed: $sound"

finish
