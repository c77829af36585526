#!/bin/sh
# Runs the built piece for a while (default 10 minutes) under a private X server, its sound going
# in real time to a private PulseAudio null sink that is recorded, and prints resident memory at
# start and end, its processor time, presents per second over each minute, and any gaps in the
# recorded sound, then a verdict (its exit status is 0 when the run passed). It also prints the
# processor time and wake-ups of the timer thread, which runs the frame clock.
#   tools/soak.sh [minutes]      (after `make build`; BUILD=dir picks another build folder)
#   SOAK_BUSY_CPUS=14,15 tools/soak.sh [minutes]
#                                pins the piece to those cores and keeps six busy loops on them
#   SOAK_KEEP=dir tools/soak.sh  keeps the recorded sound of a failed run there, as sound.wav
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$top/build}" && pwd)
minutes=${1:-10}

if [ "${SOAK_INSIDE:-}" != 1 ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/zib-soak.XXXXXX")
    mkdir -p "$work/cwd"
    export SOAK_WORK="$work" SOAK_INSIDE=1
    "$top/tests/pulse_run.sh" "$top/tests/xvfb_run.sh" "$0" "$minutes"
    status=$?
    rm -rf "$work"
    exit $status
fi

# Inside the sound and X servers from here on.
work=$SOAK_WORK
cp "$build/zibdata.dat" "$build/zib.xm" "$work/cwd/"
pin=""
spinners=""
if [ -n "${SOAK_BUSY_CPUS:-}" ]; then
    case "$SOAK_BUSY_CPUS" in
    *[!0-9,-]*)
        echo "soak: SOAK_BUSY_CPUS takes a core list such as 14,15" >&2
        exit 2
        ;;
    esac
    pin="taskset -c $SOAK_BUSY_CPUS"
    for _ in 1 2 3 4 5 6; do
        $pin sh -c 'while :; do :; done' &
        spinners="$spinners $!"
    done
    trap 'kill $spinners 2>/dev/null' EXIT
    trap 'exit 130' INT TERM
    echo "busy: six loops on cores $SOAK_BUSY_CPUS beside the piece"
fi

parecord -d capture.monitor --file-format=wav "$work/sound.wav" &
record_pid=$!

cd "$work/cwd" || exit 1
# The timed build notes every present; the same program otherwise.
$pin env ZIB_PRESENT_TIMES="$work/times" "$build/tools/pacing/zib_timed" \
    >"$work/stdout" 2>"$work/stderr" &
zib_pid=$!

resident_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$zib_pid/status" 2>/dev/null; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$zib_pid/stat" 2>/dev/null; }
# The background thread starts in allegro_init and the timer thread in install_timer, before
# anything else starts one: the timer thread is the process's third.
timer_ticks() { awk '{ print $14 + $15 }' "/proc/$zib_pid/task/$timer_task/stat" 2>/dev/null; }
timer_wakes() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$zib_pid/task/$timer_task/status" 2>/dev/null; }

sleep 5
timer_task=$(ls "/proc/$zib_pid/task" 2>/dev/null | sort -n | sed -n 3p)
start_kib=$(resident_kib)
start_ticks=$(cpu_ticks)
start_timer_ticks=$(timer_ticks)
start_timer_wakes=$(timer_wakes)
echo "resident at start: ${start_kib:-?} KiB"
elapsed=5
while [ "$elapsed" -lt $((minutes * 60)) ] && kill -0 "$zib_pid" 2>/dev/null; do
    sleep 5
    elapsed=$((elapsed + 5))
done
end_kib=$(resident_kib)
end_ticks=$(cpu_ticks)
end_timer_ticks=$(timer_ticks)
end_timer_wakes=$(timer_wakes)
echo "processor time: $(awk -v t="$(( ${end_ticks:-0} - ${start_ticks:-0} ))" -v s="$((elapsed - 5))" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.1f", 100 * t / hz / s }')% of one core"
echo "timer thread: $(awk -v t="$(( ${end_timer_ticks:-0} - ${start_timer_ticks:-0} ))" \
    -v w="$(( ${end_timer_wakes:-0} - ${start_timer_wakes:-0} ))" -v s="$((elapsed - 5))" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.1f ms of processor time and %.0f wake-ups per second", 1000 * t / hz / s, w / s }')"
echo "resident at end:   ${end_kib:-?} KiB (growth $(( ${end_kib:-0} - ${start_kib:-0} )) KiB)"

xdotool keydown Escape
wait "$zib_pid"
exit_status=$?
echo "exit status: $exit_status"
xdotool keyup Escape
kill "$record_pid" 2>/dev/null
wait "$record_pid" 2>/dev/null
for spinner in $spinners; do
    kill "$spinner" 2>/dev/null
    wait "$spinner" 2>/dev/null
done

# Presents per second of the clock; the first and last seconds are partial and left out, and each
# minute is the mean of its whole seconds.
rates=$(awk '{ second = int($1 / 1000000); if (second != current) { if (n) print current, n; current = second; n = 0 } n++ }' \
    "$work/times" 2>/dev/null | awk 'NR > 1 { print }' | awk '
    { minute = int((NR - 1) / 60); sum[minute] += $2; n[minute]++;
      if (!(minute in low) || $2 < low[minute]) low[minute] = $2 }
    END { for (m = 0; m in n; m++)
              printf "minute %d: %.1f presents per second (slowest second %d)\n", m + 1, sum[m] / n[m], low[m] }')
echo "$rates"
sound=$("$build/tests/e2e/examine" gaps "$work/sound.wav")
echo "sound: $sound"

# The verdict: memory flat (under 1 MiB of growth), every minute at 60, no gap, a clean exit.
verdict=passed
[ $(( ${end_kib:-0} - ${start_kib:-0} )) -lt 1024 ] || verdict=failed
[ -n "$rates" ] || verdict=failed
echo "$rates" | awk '{ if ($3 < 59.5 || $3 > 60.5) bad = 1 } END { exit bad }' || verdict=failed
case "$sound" in *" gaps 0 "*" repeats 0 "*) ;; *) verdict=failed ;; esac
[ "$exit_status" = 0 ] || verdict=failed
echo "soak: $verdict"
[ "$verdict" = passed ] || [ -z "${SOAK_KEEP:-}" ] || cp "$work/sound.wav" "$SOAK_KEEP/sound.wav"
[ "$verdict" = passed ]
