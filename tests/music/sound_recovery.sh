#!/bin/sh
# The piece's sound through a PulseAudio server of the test's own, whose null sink plays in real
# time and whose monitor is recorded, with a tune that sounds without a break: after the piece is
# stopped (SIGSTOP) for 200 ms and for 1 s, no silence is longer than the stall and 100 ms; after
# the server is killed and started again, the sound is back within 3 s, the piece has said both
# in one line each on standard error, the picture went on meanwhile, and Esc still ends it with 0.
# A second restart leaves the piece holding no more descriptors and threads than the first.
# Run under tests/xvfb_run.sh; set by CTest: ZIB, ZIB_DATA, SOUND_CHECK, EXAMINE.
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/zib-sound.XXXXXX")
mkdir -p "$work/home" "$work/runtime" "$work/cwd"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$HOME/.asoundrc"
cp "$ZIB_DATA" "$work/cwd/zibdata.dat"
"$SOUND_CHECK" tone "$work/cwd/zib.xm" || exit 1
failures=0
pulse_pid=""
zib_pid=""
record_pid=""

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

start_pulse() {
    pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        --load="module-native-protocol-unix auth-anonymous=1" \
        --load="module-null-sink sink_name=capture" >>"$work/pulseaudio.log" 2>&1 &
    pulse_pid=$!
    for _ in $(seq 50); do
        pactl info >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "PulseAudio did not start: $(cat "$work/pulseaudio.log")"
    exit 1
}

stop() { # pid variable name
    eval "pid=\$$1"
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    eval "$1="
}

trap 'stop record_pid; stop zib_pid; stop pulse_pid; rm -rf "$work"' EXIT

start_recording() { # file
    parecord -d capture.monitor --file-format=wav "$1" &
    record_pid=$!
}

start_zib() {
    (cd "$work/cwd" && exec "$ZIB" >"$work/stdout" 2>"$work/stderr") &
    zib_pid=$!
}

# The pass the screen shows, or nothing when no screenshot is a whole pass.
pass_shown() {
    for _ in 1 2 3 4 5; do
        xwd -root -silent >"$work/screen.xwd"
        if screen=$("$EXAMINE" frame "$ZIB_DATA" "$work/screen.xwd" 3000 2 0 0); then
            case "$screen" in "pass "*) screen=${screen#pass } && echo "${screen%%,*}" && return ;; esac
        fi
        sleep 0.2
    done
}

longest_gap() { # file
    "$SOUND_CHECK" gaps "$1" | awk '$1 == "gap" && $3 > longest { longest = $3 } END { print longest + 0 }'
}

start_pulse

for ms in 200 1000; do
    start_recording "$work/stall.wav"
    start_zib
    sleep 3
    kill -STOP "$zib_pid"
    sleep "$(echo "$ms" | awk '{ print $1 / 1000 }')"
    kill -CONT "$zib_pid"
    sleep 2
    stop zib_pid
    stop record_pid
    gap=$(longest_gap "$work/stall.wav")
    echo "stall of $ms ms: longest silence $gap ms"
    [ "$gap" -le $((ms + 100)) ] || fail "a stall of $ms ms left $gap ms of silence"
done

# What the piece holds, once the sound is back after each restart: a device lost and not
# closed leaves its descriptors and its client's thread behind.
held() {
    echo "$(ls "/proc/$zib_pid/fd" | wc -l) descriptors, $(ls "/proc/$zib_pid/task" | wc -l) threads"
}

# Waits up to 5 s for the piece to have said $1 times that the sound is back.
wait_for_return() {
    for _ in $(seq 50); do
        [ "$(grep -c '^zib: the sound is back' "$work/stderr")" -ge "$1" ] && return
        sleep 0.1
    done
}

start_recording "$work/before.wav"
start_zib
sleep 2
stop pulse_pid
record_pid=""
before=$(pass_shown)
sleep 1.5
after=$(pass_shown)
echo "passes shown while the server was gone: ${before:-none}, then ${after:-none}"
[ -n "$before" ] && [ -n "$after" ] && [ "$after" -gt "$before" ] ||
    fail "the picture stood still while the sound server was gone"
start_pulse
start_recording "$work/after.wav"
sleep 4
stop record_pid
first=$("$SOUND_CHECK" gaps "$work/after.wav" | awk '$1 == "first" { print $2 }')
echo "sound back ${first:-never} ms after the server started"
[ -n "$first" ] && [ "$first" -le 3000 ] || fail "no sound within 3 s of the server's start"
wait_for_return 1
held_once=$(held)

stop pulse_pid
sleep 1.5
start_pulse
sleep 4
wait_for_return 2
held_twice=$(held)
echo "after the first restart: $held_once; after the second: $held_twice"
[ "$held_once" = "$held_twice" ] || fail "the piece holds more after the second restart than after the first"

xdotool keydown Escape
for _ in $(seq 100); do
    kill -0 "$zib_pid" 2>/dev/null || break
    sleep 0.1
done
xdotool keyup Escape
wait "$zib_pid"
status=$?
zib_pid=""
[ "$status" = 0 ] || fail "Esc ended the run with status $status, expected 0"
echo "standard error:"
cat "$work/stderr"
[ "$(wc -l <"$work/stderr")" = 4 ] &&
    [ "$(grep -c '^zib: the sound stopped: the ALSA device default failed (.*); trying it again every second$' "$work/stderr")" = 2 ] &&
    [ "$(grep -c '^zib: the sound is back on the ALSA device default$' "$work/stderr")" = 2 ] ||
    fail "standard error is not the two lines of each of the sound's losses and returns"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
