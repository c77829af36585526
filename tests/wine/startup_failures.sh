#!/bin/sh
# Under Wine, with its own sound and X servers: each start-up failure prints its one line and
# ends with status 1.
. "$(dirname "$0")/lib.sh"

# Windows ends the printed line with CR LF.
expect_failure() { # what, expected line
    printed=$(tr -d '\r' <"$run/stdout")
    [ "$status" = 1 ] || fail "$1: status $status, expected 1; stderr: $(tail -5 "$run/stderr")"
    [ "$printed" = "$2" ] || fail "$1: printed '$printed', expected '$2'"
    end_wine
}

# No sound server at all: Wine's PulseAudio driver finds nothing to open.
fresh_run
(
    export XDG_RUNTIME_DIR="$run/home" PULSE_SERVER="unix:$run/home/no-such-socket"
    run_zib_to_end
    exit "$status"
)
status=$?
expect_failure "no sound server" "Egad! No sound worky!"

fresh_run
head -c 3000 /dev/urandom >"$run/cwd/zib.xm"
run_zib_to_end
expect_failure "garbage tune" "Egad! No zibtune loadage!"

fresh_run
rm "$run/cwd/zibdata.dat"
run_zib_to_end
expect_failure "no scene data" "Egad! No zibdata loadage!"

fresh_run
head -c 1000 "$ZIB_DATA" >"$run/cwd/zibdata.dat"
run_zib_to_end
expect_failure "scene data cut short" "Egad! No zibdata loadage!"

fresh_run
cp "$FIXTURES/short.dat" "$run/cwd/zibdata.dat"
run_zib_to_end
expect_failure "scene data short.dat" "Egad! No zibdata bitmaps!"

finish
