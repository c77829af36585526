#!/bin/sh
# Prints how the piece plays on a distant X server: passes a second and bytes sent a present, on a
# private 1920x1080x24 Xvfb without shared memory reached over TCP through tools/slow_link.py,
# which delays each byte by half the round trip each way and holds each way to a rate. One line
# a link; each link is RTT_MS:MEGABYTES_A_SECOND (0: no limit). Runs the timed build (zib_timed),
# which notes every present, after `make build`; ZIB_PRESENT passes on to it (window: the canvas
# sent at the window's depth). BUILD=dir picks another build folder.
#   tools/distant_present.sh [seconds] [links...]     (default: 8 s; 0:0 30:0 0:11 30:11 0:3)
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$top/build}" && pwd)
seconds=${1:-8}
[ $# -ge 1 ] && shift
links=${*:-0:0 30:0 0:11 30:11 0:3}

if [ "${DISTANT_INSIDE:-}" != 1 ]; then
    export DISTANT_INSIDE=1 XVFB_SCREEN=1920x1080x24 XVFB_OPTIONS="-extension MIT-SHM"
    exec "$top/tests/pulse_run.sh" "$top/tests/xvfb_run.sh" "$0" "$seconds" $links
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zib-distant.XXXXXX")
relay_pid=""
trap '[ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null; rm -rf "$work"' EXIT
cp "$build/zibdata.dat" "$build/zib.xm" "$work/"
socket=/tmp/.X11-unix/X${DISPLAY#:}
# A port of its own for this run: displays 200 to 999 over TCP.
number=$((200 + $$ % 800))

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; ZIB_PRESENT=${ZIB_PRESENT:-}"
printf '%-8s %-10s %16s %16s\n' "rtt ms" "MB/s" "passes a second" "bytes a present"
for link in $links; do
    rtt=${link%:*}
    megabytes=${link#*:}
    python3 "$top/tools/slow_link.py" $((6000 + number)) "$socket" "$(awk -v r="$rtt" 'BEGIN { print r / 2 }')" \
        "$(awk -v m="$megabytes" 'BEGIN { print m * 1000000 }')" "$work/counts" &
    relay_pid=$!
    sleep 0.5
    (cd "$work" && DISPLAY=127.0.0.1:$number ZIB_PRESENT_TIMES="$work/times" exec "$build/tools/pacing/zib_timed" >"$work/stdout" 2>"$work/stderr") &
    pid=$!
    # The bytes of the presents from the third second on: start-up's (the library's screen image
    # among them) are left out.
    sleep 2
    date +%s%6N >"$work/span"
    kill -USR1 "$relay_pid"
    sleep "$seconds"
    date +%s%6N >>"$work/span"
    kill -USR1 "$relay_pid"
    sleep 0.2
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    kill -TERM "$relay_pid" 2>/dev/null
    wait "$relay_pid" 2>/dev/null
    relay_pid=""
    # Passes a second and bytes to the server a present over the measured span.
    awk -v span="$(tr '\n' ' ' <"$work/span")" -v counts="$(cut -d' ' -f1 "$work/counts" 2>/dev/null | tr '\n' ' ')" \
        -v rtt="$rtt" -v mb="$megabytes" '
        BEGIN { split(span, s, " "); split(counts, c, " ") }
        $2 >= s[1] && $2 <= s[2] { n++ }
        END {
            printf "%-8s %-10s %16.1f %16.0f\n", rtt, mb, n / ((s[2] - s[1]) / 1e6), n ? (c[2] - c[1]) / n : 0
        }' "$work/times"
    [ -s "$work/times" ] || echo "  no presents: $(cat "$work/stdout" "$work/stderr")"
    rm -f "$work/times" "$work/counts" "$work/span"
done
