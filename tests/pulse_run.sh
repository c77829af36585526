#!/bin/sh
# Runs a command with a private PulseAudio server of its own, whose one sink is a null sink named
# "capture" (record capture.monitor to hear what was played), in a private HOME and
# XDG_RUNTIME_DIR, then stops it. ALSA's default device in that HOME is this server, so programs
# that play through ALSA, the piece among them, are heard on the sink. PULSE_SERVER names it, so
# that clients given a runtime folder of their own still find it. The socket lies in a folder
# only this user can enter, so it takes clients without a cookie. PULSE_PID names the server's
# process, for a command that stops it; the server is resumed before it is ended.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/zib-pulse.XXXXXX")
mkdir -p "$dir/home" "$dir/runtime"
chmod 700 "$dir/runtime"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PULSE_SERVER="unix:$dir/runtime/pulse/native"
cat >"$HOME/.asoundrc" <<EOT
pcm.!default { type pulse }
ctl.!default { type pulse }
EOT
pulseaudio -n --daemonize=no --exit-idle-time=-1 --load="module-native-protocol-unix auth-anonymous=1" \
    --load="module-null-sink sink_name=capture" >"$dir/pulseaudio.log" 2>&1 &
pulse_pid=$!
ready=no
for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && ready=yes && break
    sleep 0.1
done
if [ "$ready" != yes ]; then
    echo "pulse_run: PulseAudio did not start: $(cat "$dir/pulseaudio.log")" >&2
    kill "$pulse_pid" 2>/dev/null
    rm -rf "$dir"
    exit 1
fi
PULSE_PID=$pulse_pid "$@"
status=$?
kill -CONT "$pulse_pid" 2>/dev/null
kill "$pulse_pid" 2>/dev/null
wait "$pulse_pid" 2>/dev/null
rm -rf "$dir"
exit $status
