#!/bin/sh
# Makes the private Wine prefix that the Wine tests share, once per build tree: initialised
# without the Mono and Gecko prompts, Direct3D (which draws DirectDraw) through GDI rather than
# software OpenGL, which costs more than a core on Xvfb, and sound through PulseAudio.
set -eu
[ -f "$WINEPREFIX/.zib-ready" ] && exit 0
rm -rf "$WINEPREFIX"
"$WINE" wineboot -i
"$WINE" reg add 'HKCU\Software\Wine\Direct3D' /v renderer /d gdi /f
"$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f
"$WINESERVER" -w
touch "$WINEPREFIX/.zib-ready"
