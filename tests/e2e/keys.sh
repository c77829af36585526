#!/bin/sh
# The piece's keys besides Esc, one case a run: KEYS_CASE names the case, a function below that
# plays the keys to the running piece and checks what they did. ZIB_ARGS holds the piece's
# options for the case. Its sound is recorded from a private PulseAudio's sink (tests/pulse_run.sh)
# in real time into $run/sound.wav.
. "$(dirname "$0")/lib.sh"

# M, tapped, silences the tune within the sound's latency and, tapped again, brings it back; the
# piece plays on in between.
case_mute() {
    # The sound starts a second or so after the window, once the sound server has taken the
    # stream.
    sleep 2.5
    xdotool key m
    sleep 1.5
    xdotool key m
    sleep 1.5
    kill -0 "$zib_pid" 2>/dev/null || fail "the piece ended after M"
    hold_esc_until_exit
    [ "$status" = 0 ] || fail "Esc ended the run with status $status, expected 0"
    stop_recording
    if ! quiet=$("$EXAMINE" quiet "$run/sound.wav"); then
        fail "$quiet"
        return
    fi
    echo "sound: $quiet"
    set -- $quiet
    # Both taps are heard after about the same latency, so the silence lasts about as long as
    # the 1.5 s or more between them.
    [ "$2" -ge 500 ] || fail "no sound before the first M: $quiet"
    [ "$4" -ge 1000 ] || fail "no silence of 1.5 s after M: $quiet"
    [ "$6" -ge 500 ] || fail "the second M did not bring the sound back: $quiet"
}

recorder=""
stop_recording() {
    [ -n "$recorder" ] || return
    kill "$recorder"
    wait "$recorder" 2>/dev/null
    recorder=""
}

fresh_run
asoundrc 'pcm.!default { type pulse }' 'ctl.!default { type pulse }'
parecord -d capture.monitor --latency-msec=20 --file-format=wav "$run/sound.wav" &
recorder=$!
start_zib
if ! wait_for_window; then
    fail "no window appeared; stdout: $(cat "$run/stdout")"
    stop_recording
    finish
fi
"case_$KEYS_CASE"
stop_recording
finish
