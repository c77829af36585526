#!/bin/sh
# The piece under a window manager of Debian's (MANAGER: openbox, xfwm4, i3, fluxbox, icewm,
# metacity, mutter, kwin_x11 or none), on one Xorg server with the dummy driver (its outputs real,
# as a desktop's are) for a run of cases in turn: one monitor, a window resized from outside and
# full screen again, the focus away and back, the primary monitor moved down and then onto a
# second monitor on the right, a smaller mode, and a screen where the factor is 1. After each the
# picture is exact at the largest factor, on the primary monitor full screen or centred in the
# window, black around; the time it took to show is printed. Under a manager the window is also a
# managed client in full screen with its process named, holds no grab, and the manager's close
# ends it with status 0. Needs a server that starts with one 1920x1080 output, DUMMY0, and can
# turn on DUMMY1 (tests/monitors/xorg_run.sh); with ONLY_START, any server of 1920x1080 or more.
. "$(dirname "$0")/lib.sh"

# Xvfb's one output keeps its size, and xrandr complains when the screen shrinks below it; the
# screen is set all the same. On Xorg's dummy outputs the screen is 1920x1080 already.
xrandr --fb 1920x1080 2>/dev/null || true
# The modes the cases switch to, and DUMMY1's, made before any manager looks.
if [ -z "${ONLY_START:-}" ]; then
    xrandr --newmode 1366x768 72.00 1366 1414 1446 1526 768 771 777 787 +hsync -vsync &&
        xrandr --newmode 400x300 10.00 400 416 456 512 300 301 304 312 +hsync +vsync &&
        xrandr --addmode DUMMY0 1366x768 && xrandr --addmode DUMMY0 400x300 &&
        xrandr --addmode DUMMY1 1920x1080 || fail "the server has not the outputs DUMMY0 and DUMMY1"
fi

# xfwm4, mutter and kwin_x11 each want a session bus, here one of the manager's own, ended at
# the test's end. Its socket lies in the run's folder. (dbus-run-session would put it in /tmp, and
# a manager ended under it left its bus running and the socket behind.)
cat >"$run/bus.conf" <<EOT
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$run</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOT
bus=""
start_bus() {
    started=$(dbus-daemon --config-file="$run/bus.conf" --fork --print-address=1 --print-pid=1)
    DBUS_SESSION_BUS_ADDRESS=$(echo "$started" | sed -n 1p)
    bus=$(echo "$started" | sed -n 2p)
    export DBUS_SESSION_BUS_ADDRESS
}

manager=""
case ${MANAGER:?} in
none) ;;
i3)
    printf '# i3 config file (v4)\nfont pango:monospace 8\n' >"$run/i3.config"
    i3 -c "$run/i3.config" >"$run/manager.log" 2>&1 &
    manager=$!
    ;;
openbox) openbox >"$run/manager.log" 2>&1 & manager=$! ;;
# fluxbox runs fbsetbg at the start and after every change of the screen's size, for the
# wallpaper of Debian's style; finding nothing to set it with, that says so each time in a window
# of its own (xmessage), which now and then took the focus and lay above the piece's window (and
# fluxbox's toolbar with it) for the cases after. Here fbsetbg does nothing: the wallpaper is
# none of the test's business.
fluxbox)
    mkdir "$run/fluxbox_bin"
    printf '#!/bin/sh\n' >"$run/fluxbox_bin/fbsetbg"
    chmod +x "$run/fluxbox_bin/fbsetbg"
    PATH="$run/fluxbox_bin:$PATH" fluxbox >"$run/manager.log" 2>&1 &
    manager=$!
    ;;
# xfwm4 keeps its settings in xfconf, which it reaches over the session bus.
xfwm4)
    start_bus
    xfwm4 --compositor=off >"$run/manager.log" 2>&1 &
    manager=$!
    ;;
mutter)
    start_bus
    mutter --x11 --replace >"$run/manager.log" 2>&1 &
    manager=$!
    ;;
kwin_x11)
    start_bus
    kwin_x11 --replace >"$run/manager.log" 2>&1 &
    manager=$!
    ;;
*) "$MANAGER" --replace >"$run/manager.log" 2>&1 & manager=$! ;;
esac
# Asked to end, a manager may wait for an X event first (fluxbox once waited out the test's time
# limit, on a server with nothing else going on): killed after two seconds.
stop_manager() {
    kill "$manager" 2>/dev/null
    for _ in $(seq 20); do
        # Ended, it waits as a zombie for the wait below.
        case $(awk '{ print $3 }' "/proc/$manager/stat" 2>/dev/null) in
        "" | Z) return ;;
        esac
        sleep 0.1
    done
    kill -9 "$manager" 2>/dev/null
}
trap 'stop_zib; [ -n "$manager" ] && stop_manager; [ -n "$bus" ] && kill "$bus"; [ -n "${watcher:-}" ] && kill "$watcher" 2>/dev/null; wait 2>/dev/null; rm -rf "$run"' EXIT
if [ -n "$manager" ]; then
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    # A manager is at work once it has marked its check window; a little more for its set-up.
    sleep 0.5
fi

# Called by a case's commands just before the change itself, after what only prepares it.
mark() {
    now_ms >"$run/changed"
}

fresh_run
start_zib "${ZIB_ARGS:-}"
if ! wait_for_window; then
    fail "no window appeared; stdout: $(cat "$run/stdout")"
    finish
fi
# A manager on a loaded machine took more than 1.5 s to take the window on: up to 10 s here.
for _ in $(seq 100); do
    id=$(xdotool search --pid "$zib_pid" 2>/dev/null | head -n 1)
    [ -n "$id" ] && break
    sleep 0.1
done
if [ -z "$id" ]; then
    fail "no window with the piece's _NET_WM_PID"
    finish
fi
window=$(printf '0x%x\n' "$id")
# What happens to the window, for what follows its withdrawals (below). xev writes at once.
watcher=""
if [ -n "$manager" ] && [ -z "${ONLY_START:-}" ]; then
    stdbuf -oL xev -id "$window" -event structure -event property >"$run/window_events" 2>&1 &
    watcher=$!
fi

# The window's inside on the screen, WxH+X+Y.
window_geometry() {
    xwininfo -id "$window" 2>/dev/null | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }'
}

# What the case expects of the window now, and where the picture is then: "K X Y AREA", the area
# being where black is looked for. full WxH+X+Y: full screen on that monitor (the window covers
# it, and says so under a manager). window WxH: a window of that size (or, tiled by i3, the size
# it gives), the picture centred in it. Empty while the window is not there yet.
expected_place() { # expectation
    geometry=$(window_geometry)
    want=$2
    # mutter lays a monitor turned on out anew itself (DUMMY1, primary, to the left of DUMMY0):
    # the window is full screen on the primary monitor wherever that went.
    [ "$MANAGER" != mutter ] || [ "$1" != full ] ||
        want=$(xrandr --listmonitors | awk '$2 ~ /\*/ { gsub(/\/[0-9]+/, "", $3); print $3 }')
    echo "$1 $want $geometry" | awk -v managed="$manager" -v state="$(xprop -id "$window" _NET_WM_STATE 2>/dev/null)" '
        function split_area(s, a) { n = split(s, p, /[x+]/); a[1] = p[1]; a[2] = p[2]; a[3] = p[3]; a[4] = p[4] }
        {
            split_area($2, want); split_area($3, win)
            if ($1 == "full") {
                if (win[3] > want[3] || win[4] > want[4] || win[3] + win[1] < want[3] + want[1] ||
                    win[4] + win[2] < want[4] + want[2]) exit
                if (managed != "" && state !~ /FULLSCREEN/) exit
                area[1] = want[1]; area[2] = want[2]; area[3] = want[3]; area[4] = want[4]
            } else {
                if (!(ENVIRON["MANAGER"] == "i3") && (win[1] != want[1] || win[2] != want[2])) exit
                area[1] = win[1]; area[2] = win[2]; area[3] = win[3]; area[4] = win[4]
            }
            k = int(area[1] / 320); if (int(area[2] / 240) < k) k = int(area[2] / 240)
            if (ENVIRON["MANAGER"] == "mutter") { area[3] -= win[3]; area[4] -= win[4] }
            printf "%d %d %d %dx%d+%d+%d\n", k, area[3] + int((area[1] - 320 * k) / 2),
                area[4] + int((area[2] - 240 * k) / 2), area[1], area[2], area[3], area[4]
        }'
}

# mutter composites here without GL's texture from pixmap, and its screen now and then keeps a
# part of the window as it was before the window grew, for good, while the window itself holds
# the exact picture on black (which is all the piece draws): under mutter the window's own pixels
# are looked at, and the places are the window's own.
if [ "$MANAGER" = mutter ]; then
    shoot() {
        shots=$((shots + 1))
        xwd -id "$window" -silent >"$run/shot.$shots"
        echo $(($(now_ms) - changed)) >"$run/shot.$shots.ms"
    }
fi

# True when the screenshot $1 shows the picture at $2 ("K X Y AREA"); leaves examine's words. The
# cases take over a minute in turn, so the pass is looked for among the first three minutes' (the
# test's time limit): a minute's alone, once gone by, matched nothing at the last cases.
shows() {
    # shellcheck disable=SC2086 # the place is four words
    shown=$("$EXAMINE" frame "$ZIB_DATA" "$1" 10800 $2) || return 1
    case "$shown" in
    "pass "*", outside black" | "tear "*", outside black") return 0 ;;
    esac
    return 1
}

# Screenshots back to back for a second from the change at $changed; then, once the window is
# where the case wants it (a loaded machine gets five seconds more), the first of the exact
# screenshots after the last inexact one gives the time the change took to show.
expect_followed() { # name expectation
    rm -f "$run"/shot.*
    shots=0
    shoot_until 1000
    place=""
    for _ in $(seq 20); do
        place=$(expected_place $2)
        [ -n "$place" ] && shows "$run/shot.$shots" "$place" && break
        sleep 0.25
        shoot
    done
    if [ -z "$place" ]; then
        fail "$1: the window is at $(window_geometry) ($(xprop -id "$window" _NET_WM_STATE)), expected $2"
        return
    fi
    if ! shows "$run/shot.$shots" "$place"; then
        fail "$1: not a pass of the piece at $place on black after $(cat "$run/shot.$shots.ms") ms (window at $(window_geometry)): $shown"
        return
    fi
    first=$shots
    while [ "$first" -gt 1 ] && shows "$run/shot.$((first - 1))" "$place"; do
        first=$((first - 1))
    done
    echo "$MANAGER | $1 | exact at $place | $(cat "$run/shot.$first.ms") ms"
}

# Under a manager: a managed client, full screen, with its process, class, name and icon.
if [ -n "$manager" ]; then
    for _ in $(seq 100); do
        xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q "$window" && break
        sleep 0.1
    done
    case $MANAGER in
    # icewm lists clients in a property of its own only.
    icewm) ;;
    *) xprop -root _NET_CLIENT_LIST | grep -q "$window" ||
        fail "the window $window is not in _NET_CLIENT_LIST: $(xprop -root _NET_CLIENT_LIST)" ;;
    esac
    for property in "_NET_WM_PID|$zib_pid" 'WM_CLASS|"zib", "zib"' 'WM_NAME|"zib"'; do
        said=$(xprop -id "$window" "${property%%|*}")
        case "$said" in
        *"${property#*|}"*) ;;
        *) fail "${property%%|*} is not ${property#*|}: $said" ;;
        esac
    done
    xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32x32 icon in _NET_WM_ICON"
fi

# The window resized from outside: i3 tiles it, so there it floats first.
resize_window() {
    [ "$MANAGER" = i3 ] && i3-msg -q "[id=$window] floating enable"
    sleep 0.3
    mark
    xdotool windowsize "$window" 1000 800
}
# Another window takes the focus, then the piece gets it back.
focus_away_and_back() {
    xlogo &
    other=$!
    for _ in $(seq 50); do
        xdotool search --pid "$other" >/dev/null 2>&1 && break
        sleep 0.1
    done
    # Without a manager the focus is given straight.
    how=windowactivate
    [ -n "$manager" ] || how=windowfocus
    xdotool "$how" "$(xdotool search --pid "$other" | head -n 1)" 2>/dev/null
    sleep 0.5
    kill "$other"
    wait "$other" 2>/dev/null
    mark
    xdotool "$how" "$window" 2>/dev/null
}

# One case a line: its name | the commands, ";" between them (the time is taken from mark, or
# from the start) | what is expected afterwards. A window is the largest whole factor that fits
# two thirds of the monitor: 960x720 (3x) on 1920x1080. With ZIB_ARGS, START_EXPECTED and
# ONLY_START the run checks how the piece starts (--window: in a window) and nothing more.
start=${START_EXPECTED:-full 1920x1080+0+0}
changed=$(now_ms)
expect_followed "at the start" "$start"
cases=$(cat <<'EOT'
F11: a window of 3x|xdotool key F11|window 960x720
a window resized from outside|resize_window|window 1000x800
full screen again|xdotool key F11|full 1920x1080+0+0
Alt+Enter: a window of 3x|xdotool key alt+Return|window 960x720
Alt+Enter: full screen again|xdotool key alt+Return|full 1920x1080+0+0
focus away and back|focus_away_and_back|full 1920x1080+0+0
the primary moved down|xrandr --output DUMMY1 --mode 1920x1080 --below DUMMY0 --primary|full 1920x1080+0+1080
the primary on a second monitor on the right|xrandr --output DUMMY1 --right-of DUMMY0|full 1920x1080+1920+0
a mode change to 1366x768|xrandr --output DUMMY1 --off --output DUMMY0 --mode 1366x768 --primary|full 1366x768+0+0
a screen where the factor is 1|xrandr --output DUMMY0 --mode 400x300|full 400x300+0+0
EOT
)
[ -z "${ONLY_START:-}" ] || cases=""
while IFS='|' read -r name commands expected; do
    [ -n "$name" ] || continue
    now_ms >"$run/changed"
    (eval "$commands") || fail "$name: could not make the change"
    changed=$(cat "$run/changed")
    expect_followed "$name" "$expected"
done <<EOT
$cases
EOT

# A larger screen has the window withdrawn and mapped anew. The piece describes it again (its
# name, its wish for full screen) only once the manager has let it go, WM_STATE deleted or
# marked withdrawn: a manager that lets it go afterwards deletes the wish (openbox) and takes the
# window on as a plain one first.
if [ -n "$watcher" ]; then
    kill "$watcher"
    wait "$watcher" 2>/dev/null
    watcher=""
    withdrawals=$(awk '
        /^UnmapNotify event/ && /synthetic NO/ { unmapped = 1; let_go = 0; count++ }
        /^MapNotify event/ { unmapped = 0 }
        unmapped && /atom .*\(WM_STATE\)/ { let_go = 1 }
        unmapped && /atom .*\(_NET_WM_NAME\)/ && /PropertyNewValue/ && !let_go { early++ }
        END { print count + 0, early + 0 }' "$run/window_events")
    echo "$MANAGER | withdrawals, described again before the manager let go | ${withdrawals% *}, ${withdrawals#* }"
    [ "${withdrawals% *}" -ge 1 ] || fail "the window was never withdrawn and mapped anew"
    [ "${withdrawals#* }" = 0 ] || fail "the window was described again ${withdrawals#* } times before the manager let it go"
fi

# The processor's line, where it enlarges the picture, is said once however often the screen
# changed.
said=$(grep -c 'enlarged on the processor' "$run/stderr")
[ "$said" -le 1 ] || fail "the processor's line was said $said times"
# Another program can take the keyboard and the pointer, as a screen locker does; last, since the
# piece loses the focus to it, and some managers (icewm) then show their panels above it.
if [ -n "$manager" ]; then
    taken=$("$TAKE_INPUT" | tr '\n' ' ')
    [ "$taken" = "keyboard taken pointer taken " ] || fail "another program could not take the input: $taken"
    wmctrl -c zib
    wait_for_exit 50
    [ "$status" = 0 ] || fail "the window manager's close ended the run with status $status, expected 0"
else
    hold_esc_until_exit
    [ "$status" = 0 ] || fail "Esc ended the run with status $status, expected 0"
fi
finish
