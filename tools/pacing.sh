#!/bin/sh
# Prints the piece's figures on Linux and under Wine, on the same data, each run for a while
# (default 20 seconds) on a private 640x480x16 Xvfb with a private PulseAudio sink: processor
# time, time from start to the first present, and frame pacing (median and 99th percentile of
# how far each present interval strays from 1/60 s). Runs the timed builds (zib_timed), which
# note every present; after `make windows`. BUILD=dir picks another build folder.
#   tools/pacing.sh [seconds]
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$top/build}" && pwd)
seconds=${1:-20}

if [ "${PACING_INSIDE:-}" != 1 ]; then
    export PACING_INSIDE=1
    exec "$top/tests/pulse_run.sh" "$top/tests/xvfb_run.sh" "$0" "$seconds"
fi

# Inside the sound and X servers from here on.
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver
export WINE WINESERVER
"$top/tests/wine/prefix.sh" >/dev/null 2>&1 || { echo "pacing: no Wine prefix"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zib-pacing.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$build/zibdata.dat" "$build/zib.xm" "$work/"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }

measure() { # name, program...
    name=$1
    shift
    rm -f "$work/times"
    started=$(date +%s%6N)
    (cd "$work" && ZIB_PRESENT_TIMES="$work/times" exec "$@" >"$work/stdout" 2>/dev/null) &
    pid=$!
    sleep 5
    first_ticks=$(cpu_ticks "$pid")
    sleep $((seconds - 5))
    last_ticks=$(cpu_ticks "$pid")
    xdotool mousemove 320 240 keydown Escape
    wait "$pid"
    status=$?
    xdotool keyup Escape
    cpu=$(awk -v t="$(( ${last_ticks:-0} - ${first_ticks:-0} ))" -v s="$((seconds - 5))" \
        -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", 100 * t / hz / s }')
    # The first second is start-up; the deviations of the rest, sorted.
    awk -v started="$started" -v name="$name" -v cpu="$cpu" -v status="$status" '
        NR == 1 { first = $2 - started; begin = $1 }
        NR > 1 && $1 - begin > 1000000 { d = $1 - previous - 1000000 / 60; if (d < 0) d = -d; dev[n++] = d }
        { previous = $1 }
        END {
            for (i = 1; i < n; i++) { v = dev[i]; for (j = i - 1; j >= 0 && dev[j] > v; j--) dev[j + 1] = dev[j]; dev[j + 1] = v }
            printf "%-6s cpu %s%% of one core, first present after %.0f ms, %d presents, interval deviation median %.2f ms p99 %.2f ms, exit %s\n",
                name, cpu, first / 1000, NR, dev[int(n / 2)] / 1000, dev[int(n * 0.99)] / 1000, status
        }' "$work/times"
}

measure linux "$build/tools/pacing/zib_timed"
measure wine "$WINE" "$build/windows-cmake/tools/pacing/zib_timed.exe"
"$WINESERVER" -k
