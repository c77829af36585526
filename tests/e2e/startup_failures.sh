#!/bin/sh
# Each start-up failure prints its one line on standard output and ends with status 1.
. "$(dirname "$0")/lib.sh"

expect_failure() { # name, expected line
    if [ "$status" != 1 ]; then
        fail "$1: status $status, expected 1"
    fi
    if [ "$(cat "$run/stdout")" != "$2" ]; then
        fail "$1: printed '$(cat "$run/stdout")', expected '$2'"
    fi
}

fresh_run
no_sound_card
run_zib_to_end
expect_failure "no sound card" "Egad! No sound worky!"

fresh_run
rm "$run/cwd/zib.xm"
run_zib_to_end
expect_failure "no tune" "Egad! No zibtune loadage!"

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
printf 'slh.ALL.\377\377\377\377' >"$run/cwd/zibdata.dat"
run_zib_to_end
expect_failure "scene data with a huge object count" "Egad! No zibdata loadage!"

for fixture in short nonbitmap; do
    fresh_run
    cp "$FIXTURES/$fixture.dat" "$run/cwd/zibdata.dat"
    run_zib_to_end
    expect_failure "scene data $fixture.dat" "Egad! No zibdata bitmaps!"
done

fresh_run
(unset DISPLAY; cd "$run/cwd" && HOME="$run/home" timeout 20 "$ZIB" >"$run/stdout" 2>"$run/stderr")
status=$?
expect_failure "no display" "Egad! No allegro worky!"

finish
