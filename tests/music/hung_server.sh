#!/bin/sh
# With the sound server stopped (SIGSTOP) while the piece plays through it, Esc and SIGTERM still
# end the piece, with status 0 and 143, while the server stays stopped: the piece says in one line
# that the sound device did not close, and nothing else. So does Esc while the piece, its server
# gone, tries the device again on a new server that is stopped. Prints how long each end took.
# Run under tests/pulse_run.sh and tests/xvfb_run.sh; set by CTest as for ../e2e/lib.sh.
. "$(dirname "$0")/../e2e/lib.sh"
own_pid=""
trap 'kill -CONT "$PULSE_PID" $own_pid 2>/dev/null; stop_zib; [ -n "$own_pid" ] && kill $own_pid; rm -rf "$run"' EXIT

milliseconds() { date +%s%N | cut -c1-13; }

# True when the screen shows a pass of the piece, enlarged twice on the test's 640x480 screen.
loop_shows_a_pass() {
    xwd -root -silent >"$run/screen.xwd"
    case $("$EXAMINE" frame "$ZIB_DATA" "$run/screen.xwd" 3600 2 0 0) in "pass "*) return 0 ;; esac
    return 1
}

# A server of the test's own, which it can end and start again, in the run's runtime folder.
start_own_server() {
    pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        --load="module-native-protocol-unix auth-anonymous=1" \
        --load="module-null-sink sink_name=capture" >>"$run/pulseaudio.log" 2>&1 &
    own_pid=$!
    for _ in $(seq 50); do
        PULSE_SERVER=$own_server pactl info >/dev/null 2>&1 && return
        sleep 0.1
    done
    fail "a server of the test's own did not start: $(cat "$run/pulseaudio.log")"
}
own_server="unix:$run/runtime/pulse/native"
first_server=$PULSE_SERVER

# Each case: how the piece is ended, its status, and what the server does before: stop (the
# server the piece plays through is stopped) or reopen (the server ends, and a new one is stopped
# as soon as it answers, before the piece tries the device again).
for case in Esc:0:stop TERM:143:stop Esc:0:reopen; do
    how=${case%%:*}
    expected=${case#*:}
    expected=${expected%:*}
    server=${case##*:}
    name="$how, server $server"
    fresh_run
    asoundrc 'pcm.!default { type pulse }' 'ctl.!default { type pulse }'
    stopped=$PULSE_PID
    export PULSE_SERVER="$first_server"
    if [ "$server" = reopen ]; then
        start_own_server
        export PULSE_SERVER="$own_server"
    fi
    start_zib
    if ! wait_for_window; then
        fail "$name: no window appeared; stderr: $(cat "$run/stderr")"
        continue
    fi
    # The piece plays through the server before the server stops, and its loop has begun (it
    # shows a pass), so that it has taken over Esc and the signals.
    for _ in $(seq 100); do
        [ -n "$(pactl list short sink-inputs)" ] && loop_shows_a_pass && break
        sleep 0.1
    done
    [ -n "$(pactl list short sink-inputs)" ] || fail "$name: the piece's sound never reached the server"
    loop_shows_a_pass || fail "$name: the piece showed no pass"
    if [ "$server" = reopen ]; then
        kill "$own_pid"
        wait "$own_pid"
        start_own_server
        stopped=$own_pid
        kill -STOP "$stopped"
        # The piece finds the device gone at once, and tries it again a second later.
        sleep 2.5
    else
        kill -STOP "$stopped"
    fi
    started=$(milliseconds)
    case $how in
    Esc) xdotool keydown Escape ;;
    *) kill -s "$how" "$zib_pid" ;;
    esac
    # The piece of old waited for the server for good; ten seconds tell that from any ending.
    ended=no
    for _ in $(seq 500); do
        kill -0 "$zib_pid" 2>/dev/null || { ended=yes && break; }
        sleep 0.02
    done
    took=$(($(milliseconds) - started))
    [ "$how" = Esc ] && xdotool keyup Escape
    kill -CONT "$stopped"
    if [ "$ended" = no ]; then
        fail "$name: still running ${took} ms later, with the sound server stopped"
        stop_zib
        continue
    fi
    wait "$zib_pid"
    status=$?
    zib_pid=""
    echo "$name: status $status, ended ${took} ms after it with the sound server stopped"
    [ "$status" = "$expected" ] || fail "$name: status $status, expected $expected"
    lost=0
    [ "$server" = reopen ] && lost=1
    [ "$(grep -c '^zib: the sound stopped: ' "$run/stderr")" = "$lost" ] &&
        grep -qx 'zib: the sound device did not close: .*' "$run/stderr" &&
        [ "$(wc -l <"$run/stderr")" = $((lost + 1)) ] ||
        fail "$name: standard error is not the line of the device that did not close: $(cat "$run/stderr")"
    [ -s "$run/stdout" ] && fail "$name: printed $(cat "$run/stdout")"
done

finish
