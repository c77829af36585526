#!/bin/sh
# Makes the private Wine prefix that the Wine tests share, once per build tree: initialised
# without the Mono and Gecko prompts, Direct3D (which draws DirectDraw) through GDI rather than
# software OpenGL, which costs more than a core on Xvfb, and sound through PulseAudio.
set -eu
# Without Wine's preloader, which reserves Windows' fixed addresses before anything else is
# mapped, the loader's randomly placed heap now and then covers the shared user data page at
# 0x7ffe0000: Wine then ends at once with status 1, its one line an error that WINEDEBUG=-all
# hides. Debian ships the preloader apart from wine64.
preloader=$(dirname "$WINE")/wine64-preloader
if [ ! -x "$preloader" ]; then
    echo "prefix: no $preloader; tools/install_deps.sh test installs it (wine64-preloader)" >&2
    exit 1
fi
[ -f "$WINEPREFIX/.zib-ready" ] && exit 0
rm -rf "$WINEPREFIX"
"$WINE" wineboot -i
"$WINE" reg add 'HKCU\Software\Wine\Direct3D' /v renderer /d gdi /f
"$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f
"$WINESERVER" -w
touch "$WINEPREFIX/.zib-ready"
