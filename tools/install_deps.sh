#!/bin/sh
# Installs the Debian packages that building, running and testing the piece need; does nothing when all are present.
set -eu

packages="
build-essential cmake pkg-config make
liballegro4-dev libopenmpt-dev
libgtest-dev libbenchmark-dev clang-format libloadpng4-dev libpng-dev
libavformat-dev libavcodec-dev libavutil-dev ffmpeg
xvfb xdotool x11-apps
pulseaudio pulseaudio-utils libasound2-plugins
dpkg-dev lintian desktop-file-utils man-db file
g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest
wine wine64 zip unzip patch
"
# Building the piece: it asks the X server where the primary monitor is (RandR, Xinerama).
packages="$packages libx11-dev libxrandr-dev libxinerama-dev"
# The tests on an Xorg server with two monitors and modes to switch, set with xrandr, xvidtune.
packages="$packages xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils"

missing=""
for p in $packages; do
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
