#!/bin/sh
# Faults from outside end the piece at once and cleanly. Losing the X display (the piece killed as
# a client of the server, its windows destroyed by another client, the X server terminated or
# killed) ends it within two seconds with status 1, one line on standard error and no core, while
# the close button still ends it with status 0 and nothing said; each case runs several times at
# once, each run against an X server of its own, since what went wrong here were races between
# threads. A start-up failure with a standard stream closed, or
# with standard output a pipe that nobody reads or that is full, still ends with status 1 within
# two seconds and says why on the stream that is left.
# Set by CTest: ZIB, ZIB_DATA, ZIB_TUNE, TOP_WINDOWS. FAULT_RUNS sets the runs of each display
# fault, and FAULT_KEEP=1 keeps the run folders (their stderr, any core) and prints where.
set -u
. "$(dirname "$0")/lib.sh"
runs=${FAULT_RUNS:-8}
limit=20 # tenths of a second from the fault (or the start) to the end
# lib.sh's run folder holds one folder for each run here.
base=$run

# Every process a run starts is written down in its folder until the run has waited for it, so
# that an interrupted script stops exactly those.
cleanup() {
    for pids in "$base"/*/pids; do
        [ -f "$pids" ] || continue
        while read -r pid; do
            kill -9 "$pid" 2>/dev/null
        done <"$pids"
    done
    wait 2>/dev/null
    if [ "${FAULT_KEEP:-0}" = 1 ]; then
        echo "run folders kept in $base"
    else
        rm -rf "$base"
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A run folder $run (lib.sh's, with the two files and the sound captured into a file) with a
# runtime folder of its own and a private Xvfb; leaves $xvfb_pid and DISPLAY set.
prepare_run() {
    run=$base/$1
    fresh_run
    mkdir -m 700 "$run/runtime"
    export XDG_RUNTIME_DIR="$run/runtime"
    mkfifo "$run/displayfd"
    # Only the abstract socket, which goes with the server: a killed one leaves no socket file.
    Xvfb -displayfd 3 -screen 0 640x480x16 -nolisten tcp -nolisten unix -noreset \
        3>"$run/displayfd" 2>/dev/null &
    xvfb_pid=$!
    echo "$xvfb_pid" >>"$run/pids"
    read -r display <"$run/displayfd"
    export DISPLAY=":$display"
}

# Starts the piece in the run folder (lib.sh's start_zib, which lets it write a core there), its
# standard streams redirected further by "$@"; leaves $zib_pid.
start_run() {
    start_zib "$@"
    echo "$zib_pid" >>"$run/pids"
}

# Waits for the piece to end, at most $limit tenths of a second; leaves its status in $status, or
# "hung" after killing it.
wait_for_zib() {
    wait_for_exit "$limit" || {
        stop_zib
        status=hung
    }
}

stop_xvfb() {
    kill -9 "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
}

# The standard error of a run without the sound library's notes about cards it looked for.
own_stderr() {
    grep -v '^ALSA lib ' "$run/stderr"
}

# One run of a display fault, in the background: the piece in its loop, then the fault after a
# delay that differs from run to run; the outcome goes into $run/outcome as "status core".
display_fault_run() { # fault run-number
    prepare_run "$1-$2"
    start_run
    window=""
    for _ in $(seq 200); do
        window=$(xdotool search --name '^zib$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        kill -0 "$zib_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "no-window none" >"$run/outcome"
        kill -9 "$zib_pid" 2>/dev/null
        wait "$zib_pid" 2>/dev/null
        stop_xvfb
        rm "$run/pids"
        return
    fi
    sleep "$(awk -v n="$2" 'BEGIN { print 0.5 + 0.09 * n }')"
    case $1 in
    window-killed) xdotool windowkill "$window" ;;
    window-destroyed) "$TOP_WINDOWS" destroy ;;
    close-button) "$TOP_WINDOWS" close ;;
    server-terminated) kill -TERM "$xvfb_pid" ;;
    server-killed) kill -KILL "$xvfb_pid" ;;
    esac
    wait_for_zib
    stop_xvfb
    rm "$run/pids"
    core=none
    for f in "$run"/cwd/core*; do
        [ -e "$f" ] && core=$(basename "$f")
    done
    echo "$status $core" >"$run/outcome"
}

# Where a pattern sends cores to a program instead of a file, the status still tells a crash.
echo "core files: $(cat /proc/sys/kernel/core_pattern), at most $(ulimit -H -c) blocks"
printf '%-18s %5s  %s\n' fault runs statuses
# One fault a line: its name, the status it must end with, and the start of the one line it must
# say on standard error (none when there is no more).
while read -r fault expected_status expected; do
    for n in $(seq "$runs"); do
        display_fault_run "$fault" "$n" &
    done
    wait
    # One status per run (or "hung", or "no-window" when it never got that far).
    statuses=$(cat "$base/$fault"-*/outcome | cut -d' ' -f1 | sort | uniq -c | awk '{ printf "%s%dx %s", sep, $1, $2; sep = ", " }')
    printf '%-18s %5s  %s\n' "$fault" "$runs" "$statuses"
    for n in $(seq "$runs"); do
        run=$base/$fault-$n
        read -r status core <"$run/outcome"
        said=$(own_stderr)
        [ "$status" = "$expected_status" ] ||
            fail "$fault, run $n: status $status, expected $expected_status within two seconds"
        [ "$core" = none ] || fail "$fault, run $n: left a core file, $core"
        if [ -z "$expected" ]; then
            [ -z "$said" ] || fail "$fault, run $n: said '$said' on standard error, expected nothing"
        else
            case "$said" in
            "$expected"*) ;;
            *) fail "$fault, run $n: said '$said' on standard error, expected '$expected…'" ;;
            esac
            [ "$(echo "$said" | wc -l)" = 1 ] || fail "$fault, run $n: said more than one line: '$said'"
        fi
        [ -s "$run/stdout" ] && fail "$fault, run $n: printed '$(cat "$run/stdout")'"
    done
done <<'EOT'
window-killed 1 zib: lost the connection to the X display :
window-destroyed 1 zib: lost the window on the X display :
server-terminated 1 zib: lost the connection to the X display :
server-killed 1 zib: lost the connection to the X display :
close-button 0
EOT

# A pipe in the run folder whose read end this shell holds on descriptor 3 and never reads; the
# cases below write into it on descriptor 4, after making it full or closing the read end.
open_pipe() {
    mkfifo "$run/pipe"
    exec 3<>"$run/pipe" 4>"$run/pipe"
}

# One case a line: its name | what spoils the run | how the piece's streams are redirected | the
# stream it must still say why on | a pattern for what it says there.
while IFS='|' read -r name spoil redirect stream said_pattern; do
    prepare_run "$(echo "$name" | tr ' ,' '__')"
    cd "$run/cwd" || exit 1
    eval "$spoil"
    cd - >/dev/null || exit 1
    start_run "$redirect 3>&- 4>&-"
    wait_for_zib
    exec 3>&- 4>&-
    stop_xvfb
    rm "$run/pids"
    if [ "$stream" = stdout ]; then said=$(cat "$run/stdout"); else said=$(own_stderr); fi
    [ "$status" = 1 ] || fail "$name: status $status, expected 1 within two seconds"
    # shellcheck disable=SC2254 # a pattern
    case "$said" in
    $said_pattern) ;;
    *) fail "$name: said '$said' on $stream, expected '$said_pattern'" ;;
    esac
done <<'EOT'
standard output closed, no scene data|rm zibdata.dat|>&-|stderr|zib: zibdata.dat in *: missing
standard output closed, no tune|rm zib.xm|>&-|stderr|zib: zib.xm in *: missing
standard error closed, no tune|rm zib.xm|2>&-|stdout|Egad! No zibtune loadage!
standard output a pipe nobody reads, no tune|rm zib.xm; open_pipe; exec 3>&-|>&4|stderr|zib: zib.xm in *: missing
standard output a full pipe, no tune|rm zib.xm; open_pipe; head -c 65536 /dev/zero >&4|>&4|stderr|zib: zib.xm in *: missing
EOT

finish
