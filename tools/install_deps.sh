#!/bin/sh
# Installs the Debian packages of the named sets that are missing; does nothing when all are there.
#   tools/install_deps.sh SET...   (no set: test, which is everything)
#   tools/install_deps.sh --list SET...   prints the packages of the sets, one a line
set -eu

# Each line adds packages to a set; @name takes in another set. A package goes on the line of
# the first command that needs it; fresh is what tools/fresh_debian.sh needs on the machine that
# makes the fresh root.
sets='
run:     build-essential cmake pkg-config make liballegro4-dev libopenmpt-dev libasound2-plugins
run:     libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxrender-dev libasound2-dev
run:     libx11-xcb-dev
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
test:    npm
test:    libgtest-dev clang-format ffmpeg xvfb xdotool x11-apps pulseaudio pulseaudio-utils libxfixes-dev
test:    lintian desktop-file-utils man-db wine wine64 unzip
test:    wine64-preloader
test:    xserver-xorg-core xserver-xorg-video-dummy weston xwayland x11-xserver-utils openbox wmctrl
test:    i3-wm metacity xfwm4 fluxbox icewm dbus-daemon mutter libgl1-mesa-dri x11-utils
fresh:   debootstrap xvfb xdotool x11-apps pulseaudio pulseaudio-utils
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

list=""
if [ "${1:-}" = --list ]; then
    list=1
    shift
fi
[ $# -gt 0 ] || set -- test
wanted=$(for set in "$@"; do packages_of "$set"; done) || exit 2
wanted=$(echo "$wanted" | sort -u)
if [ -n "$list" ]; then
    echo "$wanted"
    exit 0
fi

# A package counts as there when it is installed or when an installed package provides it, as a
# nodejs from another source provides npm (and conflicts with Debian's).
there=$(dpkg-query -W -f='${db:Status-Abbrev}|${Package},${Provides}\n' 2>/dev/null |
    sed -n 's/^ii *|//p' | tr ',' '\n' | sed 's/(.*//; s/:.*//; s/ //g')
missing=""
for p in $wanted; do
    echo "$there" | grep -qx "$p" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
sudo=""
if [ "$(id -u)" != 0 ]; then
    sudo="sudo"
fi

# Another apt at work (a desktop's automatic updates, say) holds its locks; apt waits for the
# package lock itself, up to this long, but not for the lock of its lists, so that wait is here.
lock_wait=900
lists_lock=/var/lib/apt/lists/lock
holder() { # lock file -> the process that holds it, if any
    inode=$(stat -c %i "$1" 2>/dev/null) || return 0
    awk -v inode="$inode" '$6 ~ ":" inode "$" { print $5; exit }' /proc/locks
}
say_waiting() { # pid
    echo "install_deps: another apt (process $1, $(cat /proc/"$1"/comm 2>/dev/null)) is at work;" \
        "waiting for it to finish, up to $((lock_wait / 60)) minutes"
}
pid=$(holder "$lists_lock")
if [ -n "$pid" ]; then
    say_waiting "$pid"
    waited=0
    while [ -n "$(holder "$lists_lock")" ] && [ "$waited" -lt "$lock_wait" ]; do
        sleep 2
        waited=$((waited + 2))
    done
fi
pid=$(holder /var/lib/dpkg/lock-frontend)
[ -n "$pid" ] && say_waiting "$pid"
apt_get() {
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@"
}
apt_get update
apt_get install -y --no-install-recommends $missing
