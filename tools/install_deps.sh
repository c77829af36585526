#!/bin/sh
# Installs the Debian packages of the named sets that are missing; does nothing when all are there.
#   tools/install_deps.sh SET...   (no set: test, which is everything)
set -eu

# Each line adds packages to a set; @name takes in another set. A package goes on the line of
# the first command that needs it.
sets='
run:     build-essential cmake pkg-config make liballegro4-dev libopenmpt-dev libasound2-plugins
run:     libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxrender-dev libasound2-dev
preview: @run libloadpng4-dev libpng-dev
bench:   @run libbenchmark-dev
video:   @run libavformat-dev libavcodec-dev libavutil-dev
package: @run @preview dpkg-dev file
windows: @run g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
windows: googletest zip patch
web:     @run @preview emscripten binaryen
serve:   @web python3
test:    @run @preview @bench @video @package @windows @web @serve
test:    chromium firefox-esr webkit2gtk-driver gstreamer1.0-pulseaudio
test:    libgtest-dev clang-format ffmpeg xvfb xdotool x11-apps pulseaudio pulseaudio-utils
test:    lintian desktop-file-utils man-db wine wine64 unzip
test:    xserver-xorg-core xserver-xorg-video-dummy weston xwayland x11-xserver-utils openbox wmctrl
'

packages_of() { # set -> its packages, one a line, with those of the sets it takes in
    found=""
    for word in $(printf '%s\n' "$sets" | sed -n "s/^$1: *//p"); do
        found=1
        case $word in
            @*) packages_of "${word#@}" ;;
            *) echo "$word" ;;
        esac
    done
    if [ -z "$found" ]; then
        echo "install_deps: no set named $1; the sets are:" \
            $(printf '%s\n' "$sets" | sed -n 's/^\([a-z]*\):.*/\1/p' | uniq) >&2
        exit 2
    fi
}

[ $# -gt 0 ] || set -- test
wanted=$(for set in "$@"; do packages_of "$set"; done) || exit 2
wanted=$(echo "$wanted" | sort -u)

missing=""
for p in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
sudo=""
if [ "$(id -u)" != 0 ]; then
    sudo="sudo"
fi
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
