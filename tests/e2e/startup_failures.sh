#!/bin/sh
# Each start-up failure prints its one line on standard output, the reason in one line on
# standard error and nothing else there, and ends with status 1.
. "$(dirname "$0")/lib.sh"

display=$DISPLAY
fresh_run
cwd=$(cd "$run/cwd" && pwd -P)

# One case a line: its name | what spoils the run (run in the run folder) | the line on standard
# output | a pattern for the reason, which follows "zib: " on the one line of standard error.
while IFS='|' read -r name spoil line reason; do
    fresh_run
    cd "$run/cwd" || exit 1
    eval "$spoil"
    cd - >/dev/null || exit 1
    run_zib_to_end
    export DISPLAY="$display"
    if [ "$status" != 1 ]; then
        fail "$name: status $status, expected 1"
    fi
    if [ "$(cat "$run/stdout")" != "$line" ]; then
        fail "$name: printed '$(cat "$run/stdout")', expected '$line'"
    fi
    said=$(cat "$run/stderr")
    # shellcheck disable=SC2254 # the reason is a pattern
    case "$said" in
    "zib: "$reason) ;;
    *) fail "$name: gave the reason '$said', expected 'zib: $reason'" ;;
    esac
done <<EOT
no sound card|asoundrc 'defaults.pcm.card 29' 'defaults.ctl.card 29'|Egad! No sound worky!|no sound output: the library's ALSA driver could not open ALSA's device "default" (cannot find card '29'; Unknown PCM default); as Debian sets ALSA up, that is PulseAudio where a PulseAudio server runs, else the first sound card
a card by number that is not there|asoundrc 'pcm.!default { type hw card 29 }'|Egad! No sound worky!|no sound output: *ALSA's device "default"; as Debian*
no PulseAudio server|asoundrc 'pcm.!default { type pulse server "unix:$run/none" }'|Egad! No sound worky!|no sound output: *ALSA's device "default" (PulseAudio: Unable to connect: *); *
another device named in allegro.cfg|asoundrc 'pcm.quiet { type hw card 29 }'; printf '[sound]\nalsa_device = quiet\n' >"$run/home/allegro.cfg"|Egad! No sound worky!|no sound output: *ALSA's device "quiet"; *
no tune|rm zib.xm|Egad! No zibtune loadage!|zib.xm in $cwd: missing
tune is a folder|rm zib.xm; mkdir zib.xm|Egad! No zibtune loadage!|zib.xm in $cwd: not a regular file
tune over the size cap|truncate -s 40000000 zib.xm|Egad! No zibtune loadage!|zib.xm in $cwd: too big (40000000 bytes, at most 33554432)
garbage tune|head -c 3000 /dev/urandom >zib.xm|Egad! No zibtune loadage!|zib.xm in $cwd: damaged: *
no scene data|rm zibdata.dat|Egad! No zibdata loadage!|zibdata.dat in $cwd: missing
scene data cut short|head -c 1000 "\$ZIB_DATA" >zibdata.dat|Egad! No zibdata loadage!|zibdata.dat in $cwd: damaged: *
scene data with a huge object count|printf 'slh.ALL.\377\377\377\377' >zibdata.dat|Egad! No zibdata loadage!|zibdata.dat in $cwd: damaged: *
scene data short.dat|cp "\$FIXTURES/short.dat" zibdata.dat|Egad! No zibdata bitmaps!|zibdata.dat in $cwd: its first 23 objects are not all bitmaps
scene data nonbitmap.dat|cp "\$FIXTURES/nonbitmap.dat" zibdata.dat|Egad! No zibdata bitmaps!|zibdata.dat in $cwd: its first 23 objects are not all bitmaps
no display|unset DISPLAY|Egad! No allegro worky!|no X display could be opened: DISPLAY is unset
a display nobody serves|export DISPLAY=:9999|Egad! No allegro worky!|no X display could be opened at DISPLAY=:9999
EOT

finish
