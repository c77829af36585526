# Shared steps of the tests on servers with monitors of their own: the end-to-end steps, and a
# look at what the piece shows. Set by CTest besides: EXAMINE, PRIMARY_MONITOR.
. "$(dirname "$0")/../e2e/lib.sh"

# The whole screen as an xwd in $1; the weston test puts the compositor's output there instead.
screenshot() {
    xwd -root -silent >"$1"
}

# Fails unless a screenshot shows a pass of the piece, as the headless renderer draws it,
# enlarged $2 times with its top-left corner at $3,$4 and black all around; $1 names the case.
# A screenshot can land while a present is half done, so a few are taken.
expect_picture() {
    for _ in 1 2 3 4 5; do
        screenshot "$run/screen.xwd"
        shown=$("$EXAMINE" frame "$ZIB_DATA" "$run/screen.xwd" 1800 "$2" "$3" "$4") && break
        sleep 0.3
    done
    echo "$1: $shown"
    case "$shown" in
    "pass "*", outside black" | "tear "*", outside black") ;;
    *) fail "$1: not a pass of the piece enlarged $2 times at $3,$4 on black: $shown" ;;
    esac
}
