#!/bin/sh
# Prints how often the piece and the least program (zib_least_player, the same scene and tune on
# the same libraries) wake the machine: the voluntary context switches a second of each thread
# (each is a sleep that ended), over the measured span, and of all threads together. Switches
# forced by other programs' load are not counted. Each plays on a private Xvfb at the size
# given (1920x1080x24 by default) with a private PulseAudio, in turn.
# BUILD=dir picks another build folder.
#   tools/wake_ups.sh [seconds] [screen]
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$top/build}" && pwd)
seconds=${1:-5}
screen_size=${2:-1920x1080x24}

if [ "${WAKE_UPS_INSIDE:-}" != 1 ]; then
    export WAKE_UPS_INSIDE=1 XVFB_SCREEN="$screen_size"
    exec "$top/tests/pulse_run.sh" "$top/tests/xvfb_run.sh" "$0" "$seconds" "$screen_size"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zib-wake-ups.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$build/zibdata.dat" "$build/zib.xm" "$work/"

# One line a thread: its id and its voluntary context switches so far.
switches() { # pid
    for task in /proc/"$1"/task/*; do
        tid=${task##*/}
        n=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null)
        echo "$tid ${n:-0}"
    done
}

# What a thread is, told by the first function on its stack that is not a wait of the system's or
# the C++ library's (or the library file it is in, where it has no symbols); gdb's backtrace, where
# gdb is installed.
thread_names() { # pid
    command -v gdb >/dev/null 2>&1 || return 0
    gdb -p "$1" -batch -ex "thread apply all bt 12" 2>/dev/null |
        awk '/^Thread / { if (tid) print tid, name; match($0, /LWP [0-9]+/); tid = substr($0, RSTART + 4, RLENGTH - 4); name = "" }
             /^#/ && name == "" {
                 line = $0; sub(/^#[0-9]+ +(0x[0-9a-f]+ in )?/, "", line)
                 if (line ~ /^\?\? \(\) from /) { f = line; sub(/.* from /, "", f); sub(/.*\//, "", f) }
                 else { f = line; sub(/ \(.*$/, "", f); sub(/^\(anonymous namespace\)::/, "", f) }
                 if (f !~ /^(__|_|clock_nanosleep|nanosleep|select|poll|pthread_|futex|syscall|sem_|usleep|std::|epoll|\?\?|start_thread|clone)/ || f ~ /\.so/) name = f
             }
             END { if (tid) print tid, name }'
}

measure() { # name program
    (cd "$work" && exec "$2" >/dev/null 2>&1) &
    pid=$!
    sleep 1.5
    switches "$pid" >"$work/first"
    sleep "$seconds"
    switches "$pid" >"$work/last"
    thread_names "$pid" >"$work/names"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "$1: wake-ups a second over $seconds s, per thread"
    awk -v s="$seconds" -v main="$pid" 'FILENAME == ARGV[1] { first[$1] = $2; next }
        FILENAME == ARGV[2] { name[$1] = $2; next }
        { n = ($2 - first[$1]) / s; all += n
          printf "  thread %-8s %-32s %7.1f\n", ($1 == main ? "main" : $1), name[$1], n }
        END { printf "  %-48s %7.1f\n", "all threads", all }' "$work/first" "$work/names" "$work/last"
}

echo "screen $screen_size; load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
measure "the piece" "$build/zib"
measure "the least program" "$build/zib_least_player"
