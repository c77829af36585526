#!/bin/sh
# Under Wine, with its own sound and X servers: the piece's window destroyed by another program
# (sent WM_DESTROY) ends the piece with status 1 and one line on standard error, and the close
# button with status 0 and nothing said, both through the ordinary shut-down (which takes Wine a
# few seconds); each a few times over, since the window thread and the main loop race.
. "$(dirname "$0")/lib.sh"

# One case a line: its name | what another program does to the window | the tenths of a second
# the piece may take to end | its status | its line.
while IFS='|' read -r name action limit expected_status expected; do
    for n in 1 2 3; do
        fresh_run
        start_zib
        if ! wait_for_window; then
            fail "$name, run $n: no window appeared; stdout: $(cat "$run/stdout")"
            end_wine
            continue
        fi
        # Past start-up, which takes the close button only once the loop is about to run.
        sleep "1.$((3 * n))"
        eval "$action"
        acted=$?
        [ "$acted" = 0 ] || fail "$name, run $n: found no window of the piece's (status $acted)"
        if ! wait_for_exit "$limit"; then
            fail "$name, run $n: still running $limit tenths of a second later"
            stop_zib
        fi
        # Only the piece's own lines: Wine's driver host, started with the piece and sharing its
        # standard error, now and then reports a crash of its own there.
        said=$(tr -d '\r' <"$run/stderr" | grep '^zib: ')
        [ "$status" = "$expected_status" ] ||
            fail "$name, run $n: status $status, expected $expected_status"
        [ "$said" = "$expected" ] || fail "$name, run $n: said '$said' on standard error"
        end_wine
    done
done <<'EOT'
window destroyed|"$WINE" "$DESTROY_WINDOW"|100|1|zib: lost the window: another program destroyed it
close button|"$TOP_WINDOWS" close|100|0|
EOT

finish
