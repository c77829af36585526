#!/bin/sh
# With the sound server stopped (SIGSTOP) while the piece plays through it, Esc and SIGTERM still
# end the piece, with status 0 and 143, while the server stays stopped: the piece says in one line
# that the sound device did not close, and nothing else. Prints how long each end took.
# Run under tests/pulse_run.sh and tests/xvfb_run.sh; set by CTest as for ../e2e/lib.sh.
. "$(dirname "$0")/../e2e/lib.sh"
trap 'kill -CONT "$PULSE_PID" 2>/dev/null; stop_zib; rm -rf "$run"' EXIT

milliseconds() { date +%s%N | cut -c1-13; }

for case in Esc:0 TERM:143; do
    how=${case%:*}
    expected=${case#*:}
    fresh_run
    asoundrc 'pcm.!default { type pulse }' 'ctl.!default { type pulse }'
    start_zib
    if ! wait_for_window; then
        fail "$how: no window appeared; stderr: $(cat "$run/stderr")"
        continue
    fi
    # The piece plays through the server before the server stops, and its loop has begun.
    for _ in $(seq 100); do
        [ -n "$(pactl list short sink-inputs)" ] && break
        sleep 0.1
    done
    [ -n "$(pactl list short sink-inputs)" ] || fail "$how: the piece's sound never reached the server"
    sleep 1
    kill -STOP "$PULSE_PID"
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
    kill -CONT "$PULSE_PID"
    if [ "$ended" = no ]; then
        fail "$how: still running ${took} ms later, with the sound server stopped"
        stop_zib
        continue
    fi
    wait "$zib_pid"
    status=$?
    zib_pid=""
    echo "$how: status $status, ended ${took} ms after it with the sound server stopped"
    [ "$status" = "$expected" ] || fail "$how: status $status, expected $expected"
    grep -qx 'zib: the sound device did not close: .*' "$run/stderr" && [ "$(wc -l <"$run/stderr")" = 1 ] ||
        fail "$how: standard error is not the one line of the device that did not close: $(cat "$run/stderr")"
    [ -s "$run/stdout" ] && fail "$how: printed $(cat "$run/stdout")"
done

finish
