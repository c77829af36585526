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
# Screenshots back to back for a second after the change, then more a quarter of a second apart
# until one is exact (five seconds for a loaded machine); the first exact one after the last
# inexact one gives the time.
changed=$(now_ms)
xrandr --fb 1920x1080 2>/dev/null
shots=0
shoot_until 1000
shows() {
    shown=$("$EXAMINE" frame "$ZIB_DATA" "$1" 3600 4 320 60) || return 1
    case "$shown" in
    "pass "*", outside black" | "tear "*", outside black") return 0 ;;
    esac
    return 1
}
for _ in $(seq 20); do
    shows "$run/shot.$shots" && break
    sleep 0.25
    shoot
done
if shows "$run/shot.$shots"; then
    first=$shots
    while [ "$first" -gt 1 ] && shows "$run/shot.$((first - 1))"; do
        first=$((first - 1))
    done
    echo "300x200, then 1920x1080: exact at 4x within $(cat "$run/shot.$first.ms") ms"
else
    fail "not a pass of the piece enlarged 4 times at 320,60 on black: $shown"
fi
hold_esc_until_exit
[ "$status" = 0 ] || fail "Esc ended the run with status $status, expected 0"
finish
