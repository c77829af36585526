#!/bin/sh
# Runs a command against a private Xvfb server of its own (640x480 at 16 bits unless XVFB_SCREEN
# says otherwise, with the further options in XVFB_OPTIONS, such as "-extension RENDER" to leave
# one out), then stops it.
# The server does not reset when its last client leaves, so a program started right after
# another one ends is not turned away mid-reset. No GLX, which nothing here draws with: Mesa's
# software renderer pins a thread to each processor in turn as the server starts, which on some
# virtual machines hangs in the kernel for minutes while busy loops hold processors (as a soak
# run's do).
set -u
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
# shellcheck disable=SC2086 # the options are words
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-640x480x16}" -nolisten tcp -noreset -extension GLX ${XVFB_OPTIONS:-} 3>"$fifo_dir/display" 2>/dev/null &
xvfb_pid=$!
read -r display <"$fifo_dir/display"
rm -rf "$fifo_dir"
if [ -z "$display" ]; then
    echo "xvfb_run: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=":$display"
"$@"
status=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit $status
