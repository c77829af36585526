# Shared steps of the end-to-end tests: a private run folder, captured sound, the program, Esc,
# and a look at what the piece shows.
# Set by CTest: ZIB (the program), ZIB_DATA and ZIB_TUNE (the two files it reads), EXAMINE.

run=$(mktemp -d "${TMPDIR:-/tmp}/zib-e2e.XXXXXX")
trap 'stop_zib; rm -rf "$run"' EXIT
# A runtime folder of its own: ALSA's PulseAudio hook and PulseAudio's library look for a sound
# server in it, and a session's there would take the sound meant for the capture file; without a
# usable one, the library makes a /tmp/pulse-* folder for every fresh HOME and leaves it there. A
# private server from tests/pulse_run.sh is reached through PULSE_SERVER instead.
mkdir -m 700 "$run/runtime"
export XDG_RUNTIME_DIR="$run/runtime"
failures=0
zib_pid=""

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A run folder holding the two data files, with sound captured into $run/capture.wav.
fresh_run() {
    rm -rf "$run/cwd" "$run/home" "$run/capture.wav"
    mkdir -p "$run/cwd" "$run/home"
    cp "$ZIB_DATA" "$run/cwd/zibdata.dat"
    cp "$ZIB_TUNE" "$run/cwd/zib.xm"
    cat >"$run/home/.asoundrc" <<EOT
pcm.!default { type file slave.pcm "null" file "$run/capture.wav" format "wav" }
EOT
}

# Sets the run's ALSA configuration to the given lines.
asoundrc() {
    printf '%s\n' "$@" >"$run/home/.asoundrc"
}

# Runs the program to its end (it must fail at start-up) and leaves its status in $status.
run_zib_to_end() {
    (cd "$run/cwd" && HOME="$run/home" timeout 20 "$ZIB" >"$run/stdout" 2>"$run/stderr")
    status=$?
}

# Starts the program in the background with the options in ZIB_ARGS, its output in $run/stdout
# and $run/stderr and any further redirections of its streams in "$@" (">&-", say) applied after
# those, with a core limit that lets a crash leave a core in the run folder; leaves $zib_pid.
start_zib() {
    redirect=$*
    (
        cd "$run/cwd" || exit 1
        ulimit -c unlimited 2>/dev/null || ulimit -c "$(ulimit -H -c)"
        eval "HOME=\"\$run/home\" exec \"\$ZIB\" \${ZIB_ARGS:-} >\"\$run/stdout\" 2>\"\$run/stderr\" $redirect"
    ) &
    zib_pid=$!
}

# True once the program has a window on the display, within ten seconds.
wait_for_window() {
    for _ in $(seq 100); do
        if xdotool search --pid "$zib_pid" >/dev/null 2>&1 || xdotool search --name zib >/dev/null 2>&1; then
            return 0
        fi
        kill -0 "$zib_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Waits up to $1 tenths of a second for the program to end; leaves its status in $status.
wait_for_exit() {
    for _ in $(seq "$1"); do
        if ! kill -0 "$zib_pid" 2>/dev/null; then
            wait "$zib_pid"
            status=$?
            zib_pid=""
            return 0
        fi
        sleep 0.1
    done
    status=timeout
    return 1
}

# Holds Esc until the program ends; leaves its status in $status.
hold_esc_until_exit() {
    xdotool keydown Escape
    wait_for_exit 100
    xdotool keyup Escape
}

# Fails unless examine finds sound in the recording $2 (its mode $1: wav for the ALSA capture,
# gaps for a PulseAudio recording); prints what it found.
check_sound() { # mode file
    if ! sound=$("$EXAMINE" "$1" "$2"); then
        fail "$sound"
        return
    fi
    echo "sound: $sound"
    [ "${sound##* peak }" -gt 1000 ] || fail "the captured sound is silent: $sound"
}

stop_zib() {
    if [ -n "$zib_pid" ]; then
        kill -9 "$zib_pid" 2>/dev/null
        wait "$zib_pid" 2>/dev/null
        zib_pid=""
    fi
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed"
    exit 0
}

# The whole screen as an xwd in $1; a test may put another picture there (the weston test puts
# the compositor's output).
screenshot() {
    xwd -root -silent >"$1"
}

# Fails unless a screenshot shows a pass of the piece, as the headless renderer draws it,
# enlarged $2 times with its top-left corner at $3,$4 and black all around; $1 names the case.
# A screenshot can land while a present is half done, so a few are taken.
expect_picture() {
    for _ in 1 2 3 4 5; do
        screenshot "$run/screen.xwd"
        shown=$("$EXAMINE" frame "$ZIB_DATA" "$run/screen.xwd" 3600 "$2" "$3" "$4") && break
        sleep 0.3
    done
    echo "$1: $shown"
    case "$shown" in
    "pass "*", outside black" | "tear "*", outside black") ;;
    *) fail "$1: not a pass of the piece enlarged $2 times at $3,$4 on black: $shown" ;;
    esac
}

# The clock in milliseconds, for the time from a change to the picture that follows it.
now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# One screenshot of the whole screen into $run/shot.N, the next N in $shots, with the time since
# the change at $changed in $run/shot.N.ms.
shoot() {
    shots=$((shots + 1))
    xwd -root -silent >"$run/shot.$shots"
    echo $(($(now_ms) - changed)) >"$run/shot.$shots.ms"
}

# Screenshots back to back, as shoot takes them, until $1 ms after the change at $changed.
shoot_until() {
    while [ $(($(now_ms) - changed)) -lt "$1" ]; do
        shoot
    done
}

# What the private PulseAudio of tests/pulse_run.sh plays, recorded into $run/sound.wav, with the
# run's ALSA sent there, from before the piece starts until stop_recording.
recorder=""
start_recording() {
    asoundrc 'pcm.!default { type pulse }' 'ctl.!default { type pulse }'
    parecord -d capture.monitor --latency-msec=20 --file-format=wav "$run/sound.wav" &
    recorder=$!
}
stop_recording() {
    [ -n "$recorder" ] || return
    kill "$recorder"
    wait "$recorder" 2>/dev/null
    recorder=""
}
