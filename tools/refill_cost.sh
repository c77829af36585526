#!/bin/sh
# Prints the processor time the piece takes against the least program that does the same work on
# the same libraries (zib_least_player: the same scene and loop, the tune rendered straight into a
# 1024-frame audio stream from a 100 Hz library timer), and their ratio. Each run plays on a
# private 640x480x16 Xvfb with a private PulseAudio sink; the two programs take turns, three runs
# each by default, and each figure is the median of its runs, so that the load that others put on
# the machine falls on both alike. BUILD=dir picks another build folder (after `make build`).
#   tools/refill_cost.sh [runs] [seconds]
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$top/build}" && pwd)
runs=${1:-3}
seconds=${2:-6}

if [ "${REFILL_COST_INSIDE:-}" != 1 ]; then
    export REFILL_COST_INSIDE=1
    exec "$top/tests/pulse_run.sh" "$top/tests/xvfb_run.sh" "$0" "$runs" "$seconds"
fi

# Inside the sound and X servers from here on.
work=$(mktemp -d "${TMPDIR:-/tmp}/zib-refill-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$build/zibdata.dat" "$build/zib.xm" "$work/"

# Nanoseconds on a processor so far, summed over the process's threads (all of them live for the
# whole run).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { print sum }'; }

# Seconds of processor time one run takes over the measured seconds, after one to settle.
measure() {
    (cd "$work" && exec "$1" >/dev/null 2>&1) &
    pid=$!
    sleep 1
    first=$(cpu_ns "$pid")
    sleep "$seconds"
    last=$(cpu_ns "$pid")
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    awk -v a="${first:-0}" -v b="${last:-0}" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/piece"
: >"$work/least"
for run in $(seq "$runs"); do
    measure "$build/zib" >>"$work/piece"
    measure "$build/zib_least_player" >>"$work/least"
    echo "run $run: piece $(tail -n 1 "$work/piece") s, least $(tail -n 1 "$work/least") s"
done
piece=$(median <"$work/piece")
least=$(median <"$work/least")
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "processor time over $seconds s, median of $runs: piece $piece s, least program $least s"
awk -v p="$piece" -v l="$least" 'BEGIN { if (l > 0) printf "ratio: %.2f\n", p / l }'
