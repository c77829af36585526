#!/bin/sh
# Runs a command against a private weston of its own, then stops it: the headless backend with
# one 1920x1080 output, Xwayland for X clients, and no panel or background picture, so that a
# screenshot shows only what clients draw. weston picks the lowest free X display itself and
# says which in its log. The command finds DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR set; the
# screenshot protocol is open to it (--debug).
# weston draws with GL (Mesa's software renderer): with its CPU renderer (pixman) it does not
# show the piece's window at all. Mesa sets its thread onto each processor in turn as it starts,
# which on virtual machines whose processors other programs keep busy stalls in the kernel for
# minutes, beyond the reach of signals; the wait for weston's X display is a guard against that.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/zib-weston.XXXXXX")
mkdir -m 700 "$dir/runtime"
cat >"$dir/weston.ini" <<'EOT'
[shell]
panel-position=none
background-color=0xff000000
EOT
export XDG_RUNTIME_DIR="$dir/runtime" WAYLAND_DISPLAY=zib
weston --backend=headless-backend.so --use-gl --xwayland --debug --width=1920 --height=1080 \
    --socket="$WAYLAND_DISPLAY" --config="$dir/weston.ini" --log="$dir/weston.log" \
    >/dev/null 2>&1 &
weston_pid=$!
stop_weston() {
    kill "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
    rm -rf "$dir"
}
# Stopped from outside (a time-out), weston and the folder go too.
trap 'stop_weston; exit 1' INT TERM
display=""
for _ in $(seq 600); do
    display=$(sed -n 's/.*xserver listening on display :\([0-9]*\).*/\1/p' "$dir/weston.log" 2>/dev/null)
    [ -n "$display" ] && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$display" ]; then
    echo "weston_run: weston did not offer an X display" >&2
    cat "$dir/weston.log" >&2
    stop_weston
    exit 1
fi
export DISPLAY=":$display"
"$@"
status=$?
stop_weston
exit $status
