#!/bin/sh
# The running piece, calm and not: screenshots taken as fast as they come for 2 s show the calm
# picture change at most six times a second (it moves on four times a second, with the pose)
# and still dance, while the default picture, which changes every frame, is seen to change more
# often than that. Prints how often each changed.
. "$(dirname "$0")/lib.sh"

# Screenshots for 2 s; leaves how many were taken in $shots and how many differed from the one
# before in $changes.
count_changes() {
    shots=0 changes=0 last=""
    end=$(($(date +%s%N) + 2000000000))
    while [ "$(date +%s%N)" -lt "$end" ]; do
        sum=$(xwd -root -silent | md5sum)
        shots=$((shots + 1))
        [ -n "$last" ] && [ "$sum" != "$last" ] && changes=$((changes + 1))
        last=$sum
    done
}

# Each row: the piece's options ("-" for none), then the most and the fewest changes allowed in
# 2 s.
for row in "--calm 12 1" "- 1000 13"; do
    set -- $row
    ZIB_ARGS=$1
    [ "$1" = - ] && ZIB_ARGS=""
    fresh_run
    start_zib
    if ! wait_for_window; then
        fail "$1: no window appeared; stdout: $(cat "$run/stdout")"
        continue
    fi
    sleep 1
    count_changes
    hold_esc_until_exit
    [ "$status" = 0 ] || fail "$1: Esc ended the run with status $status, expected 0"
    echo "$1: $changes changes in $shots screenshots over 2 s"
    [ "$changes" -le "$2" ] || fail "$1: the picture changed $changes times in 2 s, more than $2"
    [ "$changes" -ge "$3" ] || fail "$1: the picture changed $changes times in 2 s, fewer than $3"
done
finish
