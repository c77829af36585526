#!/bin/bash
# Runs a command with DISPLAY set to a private Xvfb server, stopped afterwards:
# with_display.sh <Xvfb> <command> [args...]
set -u
xvfb=$1
shift
number_file=$(mktemp)
"$xvfb" -displayfd 3 -screen 0 640x480x16 -nolisten tcp 3>"$number_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    sleep 0.1
done
if [ ! -s "$number_file" ]; then
    echo "with_display.sh: Xvfb did not start" >&2
    kill "$xvfb_pid" 2>/dev/null
    rm -f "$number_file"
    exit 1
fi
export DISPLAY=":$(head -n 1 "$number_file")"
"$@"
status=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
rm -f "$number_file"
exit $status
