#!/bin/sh
# The Windows build of the piece as the end-to-end steps start it: under Wine, from the folder
# it was started in.
exec "$WINE" "$ZIB_EXE"
