#!/bin/sh
# Under Wine, with its own sound and X servers: the pointer is hidden over the full-screen picture,
# at rest where the window came up under it and moved, and Alt+F4 ends the piece with status 0
# and nothing printed, as Esc does, both typed and as the bare message posted by another program
# (which Wine's own handling of the keyboard plays no part in, as on Windows itself, so the
# piece's window must answer it). Prints how long each took; Esc takes as long, most of it the
# shut-down.
. "$(dirname "$0")/lib.sh"

while IFS='|' read -r name send; do
    fresh_run
    start_zib
    if ! wait_for_window; then
        fail "$name: no window appeared; stdout: $(cat "$run/stdout")"
        end_wine
        continue
    fi
    sleep 2
    # The pointer rests where the last run left it (at first where Xvfb puts it, in the middle of
    # its screen), and the window comes up under it: no motion of its own, as for a user whose
    # hand rests on the mouse while the piece starts.
    pointer=$("$POINTER_SHOWN")
    echo "$name: the pointer at rest over the picture: $pointer"
    [ "$pointer" = hidden ] || fail "$name: the resting pointer over the full-screen picture is $pointer"
    # A move of its own, wherever it rests. With no window manager the keys go to the window under
    # the pointer.
    xdotool mousemove_relative 20 20
    sleep 0.5
    pointer=$("$POINTER_SHOWN")
    echo "$name: the pointer moved over the picture: $pointer"
    [ "$pointer" = hidden ] || fail "$name: the moved pointer over the full-screen picture is $pointer"
    kill -0 "$zib_pid" 2>/dev/null || fail "$name: the piece ended before Alt+F4"
    started=$(date +%s%N)
    eval "$send"
    wait_for_exit 100
    echo "$name: ended $((($(date +%s%N) - started) / 1000000)) ms after Alt+F4, status $status"
    [ "$status" = 0 ] || fail "$name: Alt+F4 ended the run with status $status, expected 0"
    [ -s "$run/stdout" ] && fail "$name: printed on a good run: $(cat "$run/stdout")"
    stop_zib
    end_wine
done <<'EOT'
typed|xdotool key alt+F4
posted|"$WINE" "$POST_ALT_F4"
EOT
finish
