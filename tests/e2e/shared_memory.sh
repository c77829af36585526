#!/bin/sh
# Shared memory with the X server: while the piece plays, each of its segments is its owner's
# alone (mode 0600) and marked for removal; none is left after Esc, SIGKILL or the display's loss.
# In a container that shares the X socket but not IPC (unshare --ipc), the piece says in one line
# that the server cannot attach its memory and plays the exact picture through the connection.
# Run on a 1920x1080x24 screen: the picture 4 times enlarged at 320,60.
. "$(dirname "$0")/lib.sh"

# The segments there are before a case starts, which the case leaves out: process numbers come
# round again (at 32768 by default), so a segment left behind long ago by some other program may
# name as its maker the number the piece is given now.
note_segments() { ipcs -m | awk 'NR > 3 && $2 != "" { print $2 }' >"$run/segments_before"; }

# The piece's segments, by the process that made them, made since the case started: one shmid a line.
segments_of() {
    ipcs -m -p | awk -v p="$1" -v before="$run/segments_before" '
        BEGIN { while ((getline id < before) > 0) old[id] = 1 }
        $3 == p && !($1 in old) { print $1 }'
}

# Fails unless every segment of the running piece is mode 0600 and marked for removal ("dest",
# the mode's 01000 bit); $1 names the case.
expect_private_segments() {
    ids=$(segments_of "$zib_pid")
    [ -n "$ids" ] || fail "$1: the piece has no shared segment to look at"
    for id in $ids; do
        mode=$(ipcs -m -i "$id" | sed -n 's/.*mode=\([0-7]*\).*/\1/p')
        [ "$mode" = 01600 ] || fail "$1: segment $id has mode $mode, not 0600 marked for removal (01600)"
    done
}

# Fails when a segment of the ended piece $2 is still there a second later; $1 names the case.
expect_no_segment_left() {
    for _ in $(seq 20); do
        [ -z "$(segments_of "$2")" ] && return
        sleep 0.1
    done
    fail "$1: segments left behind: $(segments_of "$2" | tr '\n' ' ')"
}

fresh_run
note_segments
start_zib
wait_for_window || fail "Esc: no window; stderr: $(cat "$run/stderr")"
sleep 0.5
expect_private_segments Esc
pid=$zib_pid
hold_esc_until_exit
[ "$status" = 0 ] || fail "Esc: status $status, expected 0"
expect_no_segment_left Esc "$pid"

fresh_run
note_segments
start_zib
wait_for_window || fail "SIGKILL: no window"
sleep 0.5
expect_private_segments SIGKILL
pid=$zib_pid
kill -KILL "$zib_pid"
wait "$zib_pid" 2>/dev/null
zib_pid=""
expect_no_segment_left SIGKILL "$pid"

# A display of its own, lost under the piece.
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset -extension GLX 3>"$fifo_dir/display" 2>/dev/null &
lost_pid=$!
read -r lost_display <"$fifo_dir/display"
rm -rf "$fifo_dir"
fresh_run
note_segments
shown_display=$DISPLAY
DISPLAY=":$lost_display"
start_zib
DISPLAY=$shown_display
for _ in $(seq 50); do
    [ -n "$(segments_of "$zib_pid")" ] && break
    sleep 0.1
done
sleep 0.5
expect_private_segments "display loss"
pid=$zib_pid
kill "$lost_pid"
wait "$lost_pid" 2>/dev/null
wait_for_exit 50 || fail "display loss: the piece went on"
[ "$status" = 1 ] || fail "display loss: status $status, expected 1"
expect_no_segment_left "display loss" "$pid"

# A container without the host's IPC.
fresh_run
cat >"$run/contained" <<EOT
#!/bin/sh
exec unshare --ipc "$ZIB" "\$@"
EOT
chmod +x "$run/contained"
piece=$ZIB
ZIB="$run/contained"
start_zib
ZIB=$piece
wait_for_window || fail "no IPC: no window; stderr: $(cat "$run/stderr")"
sleep 1
expect_picture "no IPC" 4 320 60
hold_esc_until_exit
[ "$status" = 0 ] || fail "no IPC: status $status, expected 0; stderr: $(cat "$run/stderr")"
said=$(grep -c "cannot attach this process's shared memory" "$run/stderr")
[ "$said" = 1 ] || fail "no IPC: the line on shared memory came $said times; stderr: $(cat "$run/stderr")"
finish
