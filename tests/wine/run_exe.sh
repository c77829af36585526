#!/bin/sh
# Runs a Windows program under Wine with its arguments, and waits for Wine's server to end.
"$WINE" "$@"
status=$?
"$WINESERVER" -w
exit $status
