#!/bin/sh
# The piece under a window manager of Debian's (openbox, on a 1920x1080 Xvfb): its window is a
# managed client in full screen with its process named, it holds no grab, it plays on while
# another window has the focus and Esc there does not end it, it is full screen on the primary
# monitor when there are two and moves with a new primary (also when first shown elsewhere, but
# not when the user moves it); the manager's close ends it with status 0.
. "$(dirname "$0")/lib.sh"

openbox --sm-disable >"$run/openbox.log" 2>&1 &
manager=$!
trap 'stop_zib; kill "$manager" 2>/dev/null; wait "$manager" 2>/dev/null; rm -rf "$run"' EXIT
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

# The piece's managed window, in hexadecimal as xprop writes it; empty when there is none.
managed_window() {
    id=$(xdotool search --pid "$zib_pid" 2>/dev/null | head -n 1)
    [ -n "$id" ] && printf '0x%x\n' "$id"
}

fresh_run
start_zib
if ! wait_for_window; then
    fail "no window appeared; stdout: $(cat "$run/stdout")"
    finish
fi
# A manager on a loaded machine took more than 1.5 s to take the window on: up to 10 s here.
for _ in $(seq 100); do
    window=$(managed_window)
    [ -n "$window" ] && xprop -root _NET_CLIENT_LIST | grep -q "$window" && break
    sleep 0.1
done
xprop -root _NET_CLIENT_LIST | grep -q "$window" ||
    fail "the window $window is not in _NET_CLIENT_LIST: $(xprop -root _NET_CLIENT_LIST)"
sleep 1
for property in "_NET_WM_STATE|_NET_WM_STATE_FULLSCREEN" "_NET_WM_PID|$zib_pid" \
    'WM_CLASS|"zib", "zib"' 'WM_NAME|"zib"'; do
    name=${property%%|*}
    said=$(xprop -id "$window" "$name")
    case "$said" in
    *"${property#*|}"*) ;;
    *) fail "$name is not ${property#*|}: $said" ;;
    esac
done
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32x32 icon in _NET_WM_ICON"
expect_picture "full screen" 4 320 60
taken=$("$TAKE_INPUT" | tr '\n' ' ')
[ "$taken" = "keyboard taken pointer taken " ] || fail "another program could not take the input: $taken"

# Another window takes the focus (xlogo, which here keeps running on Esc): Esc held there leaves
# the piece playing.
xlogo -xrm 'XLogo*baseTranslations: #override <Key>q: quit()' &
other=$!
for _ in $(seq 50); do
    wmctrl -l | grep -q xlogo && break
    sleep 0.1
done
wmctrl -a xlogo
sleep 0.5
xprop -root _NET_ACTIVE_WINDOW | grep -q "$window" && fail "the piece kept the focus from xlogo"
xdotool keydown Escape
sleep 1
xdotool keyup Escape
kill -0 "$zib_pid" 2>/dev/null || fail "Esc held in another window ended the piece"
kill "$other"
wait "$other" 2>/dev/null
wmctrl -a zib
sleep 1
expect_picture "back in front" 4 320 60

# Two monitors, then a new primary: the manager makes the window full screen on the primary one.
window_geometry() {
    xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }'
}
while IFS='|' read -r name commands expected; do
    (eval "$commands") || fail "$name: xrandr could not make the change"
    # The places the window went through, for a failure to show; a busy machine gets 10 s.
    seen=""
    for _ in $(seq 100); do
        at=$(window_geometry)
        case " $seen " in *" $at "*) ;; *) seen="$seen $at" ;; esac
        [ "$at" = "$expected" ] && break
        sleep 0.1
    done
    placed_at=$(($(date +%s%N) / 1000000))
    [ "$at" = "$expected" ] ||
        fail "$name: the window is at $at, expected $expected (seen:$seen; monitors: $(xrandr --listmonitors | tr '\n' ' '))"
done <<'EOT'
two monitors, the primary on the left|xrandr --setmonitor '*left' 1280/1x1080/1+0+0 none; xrandr --setmonitor right 640/1x480/1+1280+0 none|1280x1080+0+0
a new primary on the right|xrandr --delmonitor right; xrandr --setmonitor '*right' 640/1x480/1+1280+0 none; xrandr --delmonitor left; xrandr --setmonitor left 1280/1x1080/1+0+0 none|640x480+1280+0
EOT
xprop -root _NET_ACTIVE_WINDOW | grep -q "$window" || fail "the piece lost the focus when it moved"

# Shown off the primary monitor just after it was opened there (as a manager does that has not
# read the new monitors yet: here it is moved away by hand), the window is opened on the primary
# again; moved by the user later, it stays where the user put it. The piece watches for 5 s after
# the window is mapped: a machine so loaded that the move came more than 1.5 s after the window
# was in place cannot tell, and that is said instead.
move_off() {
    wmctrl -r zib -b remove,fullscreen
    xdotool windowmove "$window" 100 100
}
moved_after=$(($(date +%s%N) / 1000000 - placed_at))
move_off
if [ "$moved_after" -gt 1500 ]; then
    echo "shown off its monitor at once: not checked, the move came $moved_after ms after the window was in place"
else
    for _ in $(seq 50); do
        sleep 0.1
        [ "$(window_geometry)" = 640x480+1280+0 ] && break
    done
    [ "$(window_geometry)" = 640x480+1280+0 ] ||
        fail "shown off its monitor at once (moved $moved_after ms after it was in place), the window stayed at $(window_geometry)"
fi
sleep 5.5
move_off
sleep 1.5
case $(window_geometry) in
640x480+1280+0) fail "moved by the user later, the window went back to the primary monitor" ;;
esac
hold_esc_until_exit
[ "$status" = 0 ] || fail "Esc ended the run with status $status, expected 0"

# The manager's close.
fresh_run
start_zib
if wait_for_window; then
    sleep 1
    wmctrl -c zib
    wait_for_exit 50
    [ "$status" = 0 ] || fail "the window manager's close ended the run with status $status, expected 0"
else
    fail "no window appeared the second time; stdout: $(cat "$run/stdout")"
fi
[ -s "$run/stdout" ] && fail "printed on a good run: $(cat "$run/stdout")"

finish
