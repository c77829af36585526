#!/bin/sh
# Desktops laid out with RandR on one Xvfb server (2560x1440 at most): the picture lies at the
# largest whole scale on the primary monitor, centred there, black around it; where no screen at
# the desktop's size is to be had the piece says why on standard error and shows the 640x480
# window; where no way of showing the picture is left it names every way it tried. Esc ends each
# good run with status 0.
. "$(dirname "$0")/lib.sh"

# Takes away the monitors a case set up, and sets the screen's size ($1).
reset_desktop() {
    for monitor in $(xrandr --listmonitors | awk 'NR > 1 && $4 != "screen" { sub(/^[*+]*/, "", $2); print $2 }'); do
        xrandr --delmonitor "$monitor"
    done
    # Xvfb's one output keeps its size and makes xrandr complain when the screen shrinks below it;
    # the screen is set all the same.
    xrandr --fb "$1" 2>/dev/null
}

# One case a line: its name | the screen's size | the monitors set up (xrandr --setmonitor's
# arguments, ";" between them) | what the piece is run with | the picture, "K X Y" | a pattern for
# its standard error ("" for nothing at all), or, for a start-up that must fail, "fails: " and a
# pattern for the reason.
while IFS='|' read -r name size monitors environment place said; do
    reset_desktop "$size"
    saved_ifs=$IFS
    IFS=';'
    for monitor in $monitors; do
        IFS=$saved_ifs
        # shellcheck disable=SC2086 # the monitor's arguments
        xrandr --setmonitor $monitor || fail "$name: could not set up the monitor $monitor"
    done
    IFS=$saved_ifs
    fresh_run
    case "$said" in
    "fails: "*)
        # shellcheck disable=SC2086 # the environment is words, or none
        (cd "$run/cwd" && HOME="$run/home" env $environment timeout 20 "$ZIB" >"$run/stdout" 2>"$run/stderr")
        status=$?
        [ "$status" = 1 ] || fail "$name: status $status, expected 1"
        [ "$(cat "$run/stdout")" = "Egad! No screen worky!" ] ||
            fail "$name: printed '$(cat "$run/stdout")', expected 'Egad! No screen worky!'"
        # shellcheck disable=SC2254 # the reason is a pattern
        case "$(cat "$run/stderr")" in
        "zib: "${said#fails: }) ;;
        *) fail "$name: gave the reason '$(cat "$run/stderr")', expected 'zib: ${said#fails: }'" ;;
        esac
        continue
        ;;
    esac
    # shellcheck disable=SC2086 # the environment is words, or none
    (cd "$run/cwd" && HOME="$run/home" exec env $environment "$ZIB" >"$run/stdout" 2>"$run/stderr") &
    zib_pid=$!
    if ! wait_for_window; then
        fail "$name: no window appeared; stdout: $(cat "$run/stdout")"
        continue
    fi
    sleep 1.5
    for _ in 1 2 3 4 5; do
        xwd -root -silent >"$run/screen.xwd"
        # shellcheck disable=SC2086 # the place is three numbers
        shown=$("$EXAMINE" frame "$ZIB_DATA" "$run/screen.xwd" 1800 $place) && break
        sleep 0.3
    done
    echo "$name: $shown"
    case "$shown" in
    "pass "*", outside black" | "tear "*", outside black") ;;
    *) fail "$name: not a pass of the piece enlarged at $place on black: $shown" ;;
    esac
    hold_esc_until_exit
    [ "$status" = 0 ] || fail "$name: Esc ended the run with status $status, expected 0"
    [ -s "$run/stdout" ] && fail "$name: printed on a good run: $(cat "$run/stdout")"
    # shellcheck disable=SC2254 # the line is a pattern
    case "$(cat "$run/stderr")" in
    $said) ;;
    *) fail "$name: said '$(cat "$run/stderr")' on standard error, expected '$said'" ;;
    esac
done <<'EOT'
the whole screen one monitor|2560x1440|||6 320 0|
a primary monitor below a smaller one|1920x1440|top 1280/1x360/1+320+0 none;*bottom 1920/1x1080/1+0+360 none||4 320 420|
a primary monitor on the right, smaller|2560x1440|left 1000/1x1440/1+0+0 none;*right 1560/1x1000/1+1000+440 none||4 1140 460|
a desktop smaller than the canvas|300x200|||2 0 0|zib: no screen at the desktop's size (the monitor's 300x200 cannot hold the 320x240 canvas); showing the 640x480 screen of old instead
every way refused|1920x1080||ZIB_REFUSE_SCREENS=1||fails: no screen: desktop 1920x1080 at 32 bits: the X display :* refused a request (BadWindow*); 640x480 at 32 bits in a window: the X display :* refused a request (BadWindow*)
EOT

finish
