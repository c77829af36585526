#!/bin/sh
# The Windows build of the piece as the end-to-end steps start it: under Wine, from the folder
# it was started in, with the options given.
exec "$WINE" "$ZIB_EXE" "$@"
