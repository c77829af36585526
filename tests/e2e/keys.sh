#!/bin/sh
# The piece's keys besides Esc, one case a run: KEYS_CASE names the case, a function below that
# plays the keys to the running piece and checks what they did. ZIB_ARGS holds the piece's
# options for the case. Its sound is recorded from a private PulseAudio's sink (tests/pulse_run.sh)
# in real time into $run/sound.wav. KEYS_LIB names the shared steps to take, those of Wine's for
# the Windows build (../wine/lib.sh), else lib.sh here.
. "${KEYS_LIB:-$(dirname "$0")/lib.sh}"

# Waits up to ten seconds for the recording so far to show what the condition in "$@" says of
# examine's figures ($2 the sound before the longest silence, $4 that silence, $6 the sound
# after it, all in ms); leaves the figures in $quiet.
wait_for_sound() {
    for _ in $(seq 100); do
        if quiet=$("$EXAMINE" quiet "$run/sound.wav" 2>/dev/null) && (
            set -- $quiet
            eval "$condition"
        ); then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# M, tapped, silences the tune within the sound's latency and, tapped again, brings it back; the
# piece plays on in between. Each step waits for the sound to show it, however slow the machine.
case_mute() {
    condition='[ "$2" -ge 1000 ]'
    wait_for_sound || fail "no second of sound before M: $quiet"
    xdotool key m
    sleep 1.5
    kill -0 "$zib_pid" 2>/dev/null || fail "the piece ended after M"
    xdotool key m
    # Both taps are heard after about the same latency, so the silence lasts about as long as
    # the 1.5 s or more between them; a main thread held up after the first tap shortens it,
    # and the tune itself is never silent for even 50 ms.
    condition='[ "$4" -ge 500 ] && [ "$6" -ge 500 ]'
    wait_for_sound || fail "no silence of 1.5 s between the two taps of M with sound after it: $quiet"
    echo "sound: $quiet"
    hold_esc_until_exit
    [ "$status" = 0 ] || fail "Esc ended the run with status $status, expected 0"
}


fresh_run
start_recording
start_zib
if ! wait_for_window; then
    fail "no window appeared; stdout: $(cat "$run/stdout")"
    stop_recording
    finish
fi
# Without a window manager Wine gives the keys to the window under the pointer.
xdotool mousemove 320 240
"case_$KEYS_CASE"
stop_recording
finish
