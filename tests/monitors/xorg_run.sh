#!/bin/sh
# Runs a command against a private Xorg server of its own, then stops it: the dummy video driver,
# one 1920x1080 monitor at 24 bits, modes to switch to (640x480, 1280x720, and 2560x1440, larger
# than the monitor), and room on the screen for a second monitor beside the first (which the
# command may turn on with xrandr).
# The server reads the configuration written here (and Debian's quirks), finds no input devices (XTEST still
# types), picks a free display and keeps its log in the private folder, shown when it fails.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/zib-xorg.XXXXXX")
mkdir "$dir/conf.d"
# A folder of configuration snippets of its own keeps out the machine's (/etc/X11/xorg.conf.d);
# an empty one would count as missing.
echo "# Nothing beyond xorg.conf." >"$dir/conf.d/empty.conf"
# No GLX unless XORG_GLX asks for it (a compositing manager draws the screen with it): its
# software renderer (Mesa) sets its thread onto each processor in turn as it starts, which on
# some virtual machines stalls in the kernel for minutes.
glx=Disable
[ -z "${XORG_GLX:-}" ] || glx=Enable
cat >"$dir/xorg.conf" <<EOT
Section "Extensions"
    Option "GLX" "$glx"
EndSection
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "AutoBindGPU" "false"
EndSection
Section "Device"
    Identifier "card"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
    Modeline "640x480" 25.175 640 656 752 800 480 490 492 525 -hsync -vsync
    Modeline "2560x1440" 146.25 2560 2680 2944 3328 1440 1443 1448 1468 -hsync +vsync
EndSection
Section "Screen"
    Identifier "screen"
    Device "card"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1920x1080" "640x480" "2560x1440" "1280x720"
        Virtual 3840 1440
    EndSubSection
EndSection
EOT
# Debian's Xorg command hands over to a wrapper when one is installed, which lets only console
# users start a server; the server itself needs nothing the dummy driver does not.
xorg=/usr/lib/xorg/Xorg
[ -x "$xorg" ] || xorg=Xorg
mkfifo "$dir/display"
"$xorg" -config "$dir/xorg.conf" -configdir "$dir/conf.d" -logfile "$dir/xorg.log" \
    -displayfd 3 -nolisten tcp -noreset 3>"$dir/display" >/dev/null 2>&1 &
xorg_pid=$!
stop_xorg() {
    kill "$xorg_pid" 2>/dev/null
    wait "$xorg_pid" 2>/dev/null
    rm -rf "$dir"
}
# Stopped from outside (a time-out), the server and the folder go too.
trap 'stop_xorg; exit 1' INT TERM
read -r display <"$dir/display"
if [ -z "$display" ]; then
    echo "xorg_run: Xorg did not start" >&2
    grep -E '\((EE|WW)\)' "$dir/xorg.log" >&2
    stop_xorg
    exit 1
fi
export DISPLAY=":$display"
"$@"
status=$?
stop_xorg
exit $status
