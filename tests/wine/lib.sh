# Shared steps of the runs under Wine, on top of the end-to-end ones. Set by CTest: WINE,
# WINESERVER and WINEPREFIX besides what ../e2e/lib.sh takes.
. "$(dirname "$0")/../e2e/lib.sh"

# A Wine server left over from one run (above all one without a display) spoils the next.
end_wine() {
    "$WINESERVER" -k 2>/dev/null
    "$WINESERVER" -w 2>/dev/null
}
trap 'stop_zib; end_wine; rm -rf "$run"' EXIT
