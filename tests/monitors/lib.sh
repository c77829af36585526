# Shared steps of the tests on servers with monitors of their own: the end-to-end steps, and a
# look at where the piece's picture lies. Set by CTest besides: PLACED, PRIMARY_MONITOR.
. "$(dirname "$0")/../e2e/lib.sh"

# The whole screen as an xwd in $1; the weston test puts the compositor's output there instead.
screenshot() {
    xwd -root -silent >"$1"
}

# Fails unless a screenshot shows the canvas enlarged $2 times with its top-left corner at $3,$4,
# sharp, mostly lit, and black all around it; $1 names the case. A screenshot can land while a
# present is half done, so a few are taken.
expect_picture() {
    for _ in 1 2 3 4 5; do
        screenshot "$run/screen.xwd"
        placed=$("$PLACED" "$run/screen.xwd" "$2" "$3" "$4")
        picture_ok "$placed" && break
        sleep 0.3
    done
    echo "$1: $placed"
    picture_ok "$placed" || fail "$1: not the canvas enlarged $2 times at $3,$4 on black: $placed"
}

# True when the verdict of placed ($1) is square blocks, over a fifth of them lit, black around.
picture_ok() {
    case "$1" in
    *"blocks yes lit "*" outside black") ;;
    *) return 1 ;;
    esac
    lit=${1##* lit }
    [ "$(awk "BEGIN { print (${lit%% *} > 0.2) }")" = 1 ]
}
