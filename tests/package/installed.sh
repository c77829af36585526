#!/bin/sh
# The piece installed as people will install it, and started as their menu will start it: from
# the Debian package, built here and unpacked with dpkg-deb ($1 = deb), or by cmake --install to
# a prefix ($1 = prefix). Both give the same files, an entry and a manual page that the desktop
# and man tools accept, and a program that plays from the entry's Path and leaves on Esc.
# Set by CTest besides what lib.sh needs: BUILD_DIR, VERSION, MAIN_SOURCE (the program's main),
# CMAKE and CPACK.
. "$(dirname "$0")/../e2e/lib.sh"

case "$1" in
deb)
    if ! "$CPACK" --config "$BUILD_DIR/CPackConfig.cmake" -B "$run/package" >"$run/cpack.log" 2>&1
    then
        fail "cpack failed: $(cat "$run/cpack.log")"
        finish
    fi
    made=$(cd "$run/package" && ls -- *.deb)
    [ "$made" = "zib_${VERSION}_amd64.deb" ] || fail "the package build made '$made'"
    deb="$run/package/zib_${VERSION}_amd64.deb"
    # Everything lies under /usr; unpacked into $run/root, the entry's absolute paths are
    # followed inside that root.
    dpkg-deb -x "$deb" "$run/root"
    root="$run/root"
    prefix=/usr
    [ "$(ls -A "$root")" = usr ] || fail "the package holds more than /usr: $(ls -A "$root")"
    ;;
prefix)
    root=""
    prefix="$run/prefix"
    if ! "$CMAKE" --install "$BUILD_DIR" --prefix "$prefix" >"$run/install.log" 2>&1; then
        fail "cmake --install failed: $(cat "$run/install.log")"
        finish
    fi
    ;;
*)
    echo "usage: $0 deb|prefix" >&2
    exit 2
    ;;
esac
top="$root$prefix"

icon_sides="32 48 64 128 256"
{
    echo games/zib
    echo share/applications/zib.desktop
    echo share/doc/zib/changelog.gz
    echo share/doc/zib/copyright
    echo share/games/zib/zib.xm
    echo share/games/zib/zibdata.dat
    for side in $icon_sides; do
        echo "share/icons/hicolor/${side}x$side/apps/zib.png"
    done
    echo share/man/man6/zib.6.gz
} | LC_ALL=C sort >"$run/expected"
(cd "$top" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$run/layout"
diff "$run/expected" "$run/layout" >"$run/layout.diff" ||
    fail "the installed files differ from the layout (< missing, > extra):
$(cat "$run/layout.diff")"

for side in $icon_sides; do
    kind=$(file -b "$top/share/icons/hicolor/${side}x$side/apps/zib.png")
    case "$kind" in
    "PNG image data, $side x $side, 8-bit/color RGBA"*) ;;
    *) fail "the ${side}x$side icon is $kind" ;;
    esac
done

# The desktop entry: valid without a single remark, in the Game category, with the flicker
# warning, starting the installed program in the installed data folder.
entry="$top/share/applications/zib.desktop"
remarks=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate refuses the entry"
[ -z "$remarks" ] || fail "desktop-file-validate: $remarks"
key() { sed -n "s/^$1=//p" "$entry"; }
exec=$(key Exec)
path=$(key Path)
[ "$exec" = "$prefix/games/zib" ] || fail "Exec is '$exec'"
[ "$path" = "$prefix/share/games/zib" ] || fail "Path is '$path'"
case ";$(key Categories);" in
*";Game;"*) ;;
*) fail "not in the Game category: $(key Categories)" ;;
esac
key Comment | grep -qi "warning: .*flash" || fail "the comment carries no flicker warning"

# The manual page renders without a warning and tells of every line the program can print and
# of where its files are.
page="$top/share/man/man6/zib.6.gz"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns: $warnings"
MANWIDTH=80 man -l "$page" 2>/dev/null >"$run/page.txt"
grep -o '"Egad![^"]*"' "$MAIN_SOURCE" | tr -d '"' | sort -u >"$run/messages"
[ -s "$run/messages" ] || fail "no messages found in $MAIN_SOURCE"
while read -r message; do
    grep -qF "$message" "$run/page.txt" || fail "the manual page does not tell of '$message'"
done <"$run/messages"
grep -qF "$path" "$run/page.txt" || fail "the manual page does not name $path"
grep -q "WARNING" "$run/page.txt" || fail "the manual page carries no flicker warning"

if [ "$1" = deb ]; then
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for runtime in 'liballegro4[.0-9]*' 'libopenmpt[0-9]+'; do
        echo "$depends" | grep -Eq "(^|, )$runtime( |,|$)" || fail "Depends names no $runtime"
    done
    # lintian leaves a temporary file of its own behind now and then.
    TMPDIR="$run" lintian --fail-on error --display-info "$deb" >"$run/lintian" 2>&1 ||
        fail "lintian finds errors"
    echo "lintian:"
    cat "$run/lintian"
fi

# Started as the entry says: its program, in its folder, both found inside the root.
fresh_run
rm -rf "$run/cwd"
ln -s "$root$path" "$run/cwd"
ZIB="$root$exec"
start_zib
if ! wait_for_window; then
    fail "the installed program showed no window; stdout: $(cat "$run/stdout")"
    finish
fi
sleep 2
hold_esc_until_exit
[ "$status" = 0 ] || fail "Esc ended the installed program with status $status, expected 0"
check_sound wav "$run/capture.wav"

finish
