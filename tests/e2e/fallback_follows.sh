#!/bin/sh
# Started while the screen is smaller than the canvas (300x200), the piece shows the 640x480
# screen of old; once the screen is 1920x1080 the desktop's screen takes over, the picture exact
# at 4x; the time that took is printed.
. "$(dirname "$0")/lib.sh"

xrandr --fb 300x200 2>/dev/null
fresh_run
start_zib
if ! wait_for_window; then
    fail "no window appeared; stdout: $(cat "$run/stdout")"
    finish
fi
sleep 1
grep -q 'showing the 640x480 screen of old' "$run/stderr" ||
    fail "no line on the 640x480 screen at 300x200: $(cat "$run/stderr")"
changed=$(($(date +%s%N) / 1000000))
xrandr --fb 1920x1080 2>/dev/null
for _ in $(seq 100); do
    xwd -root -silent >"$run/screen.xwd"
    at=$(($(date +%s%N) / 1000000 - changed))
    shown=$("$EXAMINE" frame "$ZIB_DATA" "$run/screen.xwd" 3600 4 320 60) && break
    sleep 0.05
done
echo "300x200, then 1920x1080: $shown after $at ms"
case "$shown" in
"pass "*", outside black" | "tear "*", outside black") ;;
*) fail "not a pass of the piece enlarged 4 times at 320,60 on black: $shown" ;;
esac
hold_esc_until_exit
[ "$status" = 0 ] || fail "Esc ended the run with status $status, expected 0"
finish
