#!/bin/sh
# Under Wine, with its own sound and X servers: the piece in a Wine virtual desktop of the size
# in DESKTOP (and LogPixels in DPI, 96 unless set) shows exactly what the Linux build's headless
# renderer draws, enlarged K times at X,Y on black (EXPECT_PLACE "K X Y"), and Esc held ends it
# with status 0. With RESIZE ("WxH K X Y") another program then sets the display to WxH while it
# plays (which resizes a virtual desktop) and the picture must follow to its new place; with
# DESKTOP_AFTER ("WxH") the desktop must have become that size, which only the piece's 640x480
# full-screen mode does, and the piece must have said why it took that mode; with BEHIND set,
# the piece must play on behind another program's window; with SWITCH set, F11 must give a window
# of 960x720 (3x) centred on the desktop below its caption, and F11 again full screen.
. "$(dirname "$0")/lib.sh"

# The virtual desktop and the scaling are the prefix's, for every program in it: set before the
# run with no Wine server up (which would keep the last desktop's size), taken away after it.
undo_desktop() {
    "$WINE" reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1
    "$WINE" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
    end_wine
}
trap 'stop_zib; undo_desktop; rm -rf "$run"' EXIT
if ! "$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v zib /d "$DESKTOP" /f >/dev/null ||
    ! "$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d zib /f >/dev/null ||
    ! "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${DPI:-96}" /f >/dev/null; then
    fail "the prefix took no virtual desktop"
fi
end_wine

# The X window Wine draws its virtual desktop into, and its size.
desktop_window() {
    xdotool search --name 'Wine desktop' 2>/dev/null | head -n 1
}
desktop_size() {
    xwininfo -id "$(desktop_window)" | awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w "x" h }'
}

# Screenshots of the desktop until one is a pass at K X Y with black around it, for up to
# $1 tries a third of a second apart (a screenshot can land while a present is half done, or
# while the picture moves); leaves examine's last word in $screen.
screen_shows() { # tries, K, X, Y
    tries=$1
    shift
    while [ "$tries" -gt 0 ]; do
        xwd -silent -id "$(desktop_window)" >"$run/screen.xwd"
        if screen=$("$EXAMINE" frame "$ZIB_DATA" "$run/screen.xwd" 3600 "$@"); then
            return 0
        fi
        tries=$((tries - 1))
        sleep 0.3
    done
    return 1
}

fresh_run
start_zib
if ! wait_for_window; then
    fail "no window appeared; stdout: $(cat "$run/stdout")"
    finish
fi
sleep 3
[ -n "$(desktop_window)" ] || fail "no virtual desktop on the X screen"
xdotool mousemove 5 5
# shellcheck disable=SC2086 # K X Y
screen_shows 5 $EXPECT_PLACE || fail "desktop $DESKTOP: the screen is no pass at $EXPECT_PLACE: $screen"
echo "desktop $DESKTOP: $screen"
if [ -n "${DESKTOP_AFTER:-}" ]; then
    [ "$(desktop_size)" = "$DESKTOP_AFTER" ] ||
        fail "the desktop is $(desktop_size), not the $DESKTOP_AFTER of the full-screen mode"
    grep -q "^zib: no screen at the desktop's size (.*cannot hold the 320x240 canvas)" "$run/stderr" ||
        fail "no reason for the 640x480 mode on standard error: $(tr -d '\r' <"$run/stderr" | grep -v '^ALSA lib ')"
fi

if [ -n "${RESIZE:-}" ]; then
    # shellcheck disable=SC2086 # WxH K X Y
    set -- $RESIZE
    size=$1
    shift
    "$WINE" "$CHANGE_DISPLAY" "${size%x*}" "${size#*x}" || fail "Wine would not make the desktop $size"
    screen_shows 15 "$@" || fail "resized to $size: the screen is no pass at $*: $screen"
    echo "resized to $size: $screen"
fi

# F11: a window, its client area of 960x720 centred across and, below the caption Wine draws,
# a little below the middle; then full screen again.
if [ -n "${SWITCH:-}" ]; then
    xdotool mousemove 960 540 key F11
    sleep 1.5
    xwd -silent -id "$(desktop_window)" >"$run/screen.xwd"
    found=""
    for y in $(seq 180 220); do
        if screen=$("$EXAMINE" frame "$ZIB_DATA" "$run/screen.xwd" 3600 3 480 "$y" 960x720+480+"$y"); then
            found=$y
            break
        fi
    done
    [ -n "$found" ] || fail "F11: no window of 3x at 480,180 to 480,220: $screen"
    echo "F11: a window, the picture at 3 480 $found: $screen"
    xdotool key F11
    # shellcheck disable=SC2086 # K X Y
    screen_shows 10 $EXPECT_PLACE || fail "F11 again: the screen is no pass at $EXPECT_PLACE: $screen"
    echo "F11 again: $screen"
fi

# Another program's window in front, as after Alt+Tab: the piece plays on behind it. It takes
# the keys back when clicked.
if [ -n "${BEHIND:-}" ]; then
    "$WINE" notepad &
    notepad=$!
    sleep 3
    xdotool search --name Notepad >/dev/null || fail "no other window came to the front"
    before=$(xwd -silent -id "$(desktop_window)" | md5sum)
    sleep 0.5
    [ "$(xwd -silent -id "$(desktop_window)" | md5sum)" != "$before" ] ||
        fail "the picture stood still behind another window"
    # The desktop's bottom right corner, which the new window leaves free.
    size=$(desktop_size)
    xdotool mousemove $((${size%x*} - 5)) $((${size#*x} - 5)) click 1
    sleep 1
fi

# With no window manager the keys go to the window under the pointer.
hold_esc_until_exit
[ "$status" = 0 ] || fail "Esc ended the run with status $status, expected 0"
[ -s "$run/stdout" ] && fail "printed on a good run: $(cat "$run/stdout")"
[ -n "${notepad:-}" ] && kill "$notepad" 2>/dev/null
finish
