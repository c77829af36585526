#!/bin/sh
# Prints the processor time of the piece and of its X server per measured span, with the picture
# enlarged by the server and on the processor (ZIB_PRESENT=cpu), beside the least program that
# sends the 320x240 canvas and has the server scale it (zib_least_scaler), at three screen sizes.
# Each run starts a private Xvfb of each size at 24 bits, under one private PulseAudio, and
# measures the three in turn in it, so that the load others put on the machine falls on all
# alike; each figure is the median of its runs. BUILD=dir picks another build folder.
#   tools/present_cost.sh [runs] [seconds] [sizes...]
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$top/build}" && pwd)
runs=${1:-5}
seconds=${2:-6}
[ $# -ge 2 ] && shift 2 || shift $#
sizes=${*:-640x480 1920x1080 3840x2160}

if [ "${PRESENT_COST_INSIDE:-}" != 1 ]; then
    export PRESENT_COST_INSIDE=1
    exec "$top/tests/pulse_run.sh" "$0" "$runs" "$seconds" $sizes
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zib-present-cost.XXXXXX")
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
cp "$build/zibdata.dat" "$build/zib.xm" "$work/"

# Seconds of processor time a process has had, its threads' together (all of them live for the
# whole span).
cpu_seconds() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%.4f\n", sum / 1e9 }'; }

start_xvfb() {
    mkfifo "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset -extension GLX 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    read -r display <"$work/display"
    rm -f "$work/display"
    export DISPLAY=":$display"
}

stop_xvfb() {
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
}

# One program's and the server's seconds over the measured span, after one second to settle,
# appended to the file named by its kind and size.
measure() { # kind size program [environment]
    (cd "$work" && exec env $4 "$3" >/dev/null 2>&1) &
    pid=$!
    sleep 1
    piece_first=$(cpu_seconds "$pid")
    server_first=$(cpu_seconds "$xvfb_pid")
    sleep "$seconds"
    piece_last=$(cpu_seconds "$pid")
    server_last=$(cpu_seconds "$xvfb_pid")
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    awk -v a="${piece_first:-0}" -v b="${piece_last:-0}" -v c="${server_first:-0}" -v d="${server_last:-0}" \
        'BEGIN { printf "%.3f %.3f %.3f\n", b - a, d - c, b - a + d - c }' >>"$work/$1-$2"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for run in $(seq "$runs"); do
    for size in $sizes; do
        start_xvfb "$size"
        measure server "$size" "$build/zib" ZIB_PRESENT=
        measure cpu "$size" "$build/zib" ZIB_PRESENT=cpu
        measure least "$size" "$build/zib_least_scaler" ZIB_PRESENT=
        stop_xvfb
    done
    echo "run $run of $runs done"
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "processor seconds per $seconds s, median of $runs runs alternated: program, X server, both"
printf '%-10s %-34s %8s %8s %8s\n' screen program program server both
for size in $sizes; do
    for kind in server cpu least; do
        case $kind in
        server) name="the piece, enlarged by the server" ;;
        cpu) name="the piece, ZIB_PRESENT=cpu" ;;
        least) name="least program, server scaling" ;;
        esac
        printf '%-10s %-34s %8s %8s %8s\n' "$size" "$name" \
            "$(cut -d' ' -f1 "$work/$kind-$size" | median)" \
            "$(cut -d' ' -f2 "$work/$kind-$size" | median)" \
            "$(cut -d' ' -f3 "$work/$kind-$size" | median)"
    done
    both_piece=$(cut -d' ' -f3 "$work/server-$size" | median)
    both_least=$(cut -d' ' -f3 "$work/least-$size" | median)
    awk -v p="$both_piece" -v l="$both_least" -v s="$size" \
        'BEGIN { if (l > 0) printf "%-10s the piece through the server against the least program, both: %.3f\n", s, p / l }'
done
