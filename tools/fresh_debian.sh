#!/bin/sh
# Runs the README's two commands in a fresh minimal Debian 12 root, as a new user's machine meets
# them: `make run` on an X display and a sound device given from here, its picture and sound
# checked and Esc held; then `make test` as a desktop session sees it (DISPLAY set, a PulseAudio
# in XDG_RUNTIME_DIR), and what it left outside the build folder and the cache.
#   tools/fresh_debian.sh     (as root; the commit checked out here is what runs)
# FRESH_KEEP=1 keeps the run's folder and root; FRESH_COLD=1 builds the libraries for Windows and
# the web afresh instead of lending the root this machine's cache of them; FRESH_DIR is where
# the run's folder goes (/var/tmp).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "fresh_debian: $*"; }
die() {
    say "$*" >&2
    exit 1
}
now() { date +%s; }
started=$(now)

if [ "$(id -u)" != 0 ]; then
    die "needs root: it makes a Debian root with debootstrap, mounts /proc, /sys, /dev and a" \
        "display's socket into it and runs the commands there with chroot; run it as root or" \
        "with sudo (it installs debootstrap, xvfb, xdotool, x11-apps and pulseaudio if missing)"
fi
"$top/tools/install_deps.sh" fresh

arch=$(dpkg --print-architecture)
# The mirror that apt on this machine uses for a suite, as its policy lists it.
mirror_of() { # suite -> URI
    apt-cache policy | awk -v suite="$1/main" -v arch="$arch" \
        '$3 == suite && $4 == arch && $5 == "Packages" { print $2; exit }'
}
mirror=$(mirror_of bookworm)
[ -n "$mirror" ] ||
    die "cannot make the root: apt on this machine lists no mirror for bookworm/main (apt-cache policy)"

# A base root straight from debootstrap, kept for the day it was made; nothing of the project
# goes into it.
bases=${XDG_CACHE_HOME:-$HOME/.cache}/zib-fresh
base=$bases/base-$(date -u +%Y%m%d)
mkdir -p "$bases"
if [ ! -f "$base/.complete" ]; then
    for old in "$bases"/base-*; do
        [ "$old" = "$base" ] || rm -rf "$old"
    done
    say "checking that $mirror answers"
    probe=$(mktemp -d)
    chmod 755 "$probe"
    if ! /usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file \
        "$mirror/dists/bookworm/Release" "$probe/Release" >"$probe/log" 2>&1; then
        why=$(grep -v '^ *$' "$probe/log" | tail -1)
        rm -rf "$probe"
        die "cannot make the root: the mirror $mirror does not answer ($why)"
    fi
    rm -rf "$probe"
    say "making the base root with debootstrap from $mirror (once a day)"
    t=$(now)
    rm -rf "$base.partial"
    if ! debootstrap --variant=minbase --include=git,make,ca-certificates bookworm \
        "$base.partial" "$mirror" >"$bases/debootstrap.log" 2>&1; then
        tail -5 "$bases/debootstrap.log" >&2
        die "cannot make the root: debootstrap from $mirror failed (its log: $bases/debootstrap.log)"
    fi
    touch "$base.partial/.complete"
    mv "$base.partial" "$base"
    say "base root made in $(($(now) - t)) s"
fi

# The root grows to about 6 GB with everything make test installs and builds.
scratch=${FRESH_DIR:-/var/tmp}
free_kb=$(df -Pk "$scratch" | awk 'NR == 2 { print $4 }')
[ "$free_kb" -ge $((8 * 1024 * 1024)) ] ||
    die "needs 8 GB free in $scratch for the root, has $((free_kb / 1024 / 1024)) GB (FRESH_DIR picks another folder)"
work=$(mktemp -d "$scratch/zib-fresh.XXXXXX")
root=$work/root
mounts=$work/mounts
: >"$mounts"
xvfb_pid=""
pulse_pid=""
make_pid=""

# Every process whose root is the run's root, which this run started there.
stop_root_processes() {
    for _ in 1 2 3; do
        found=""
        for p in /proc/[0-9]*; do
            if [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ]; then
                kill -9 "${p#/proc/}" 2>/dev/null && found=1
            fi
        done
        [ -n "$found" ] || return 0
        sleep 0.5
    done
}

cleanup() {
    status=$?
    trap - EXIT INT TERM HUP
    stop_root_processes
    for pid in $make_pid $xvfb_pid $pulse_pid; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    # Innermost first; a mount that will not go is detached, so that nothing of the machine
    # stays reachable under the root that is about to be removed.
    tac "$mounts" | while read -r point; do
        umount "$point" 2>/dev/null || umount -l "$point" || say "could not unmount $point"
    done
    if grep -q " $root[/ ]" /proc/self/mountinfo; then
        say "mounts are left under $root; the run's folder $work stays"
    elif [ "${FRESH_KEEP:-0}" = 1 ]; then
        say "the run's folder stays: $work"
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

bind() { # what where [mount options...]
    from=$1 to=$2
    shift 2
    mount "$@" "$from" "$to"
    echo "$to" >>"$mounts"
}

say "copying the base root into $root"
cp -a "$base" "$root"
rm "$root/.complete"

# What a machine installed from the Debian 12 images would have: the mirror's suites, the
# machine's name service, and the local certificate authorities of a network that has its own.
{
    for suite in bookworm bookworm-updates bookworm-security; do
        uri=$(mirror_of "$suite")
        if [ -n "$uri" ]; then
            printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\n%s\n\n' \
                "$uri" "$suite" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
        fi
    done
} >"$root/etc/apt/sources.list.d/debian.sources"
rm -f "$root/etc/apt/sources.list"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
cp -L /etc/hosts "$root/etc/hosts"
if [ -n "$(ls /usr/local/share/ca-certificates 2>/dev/null)" ]; then
    cp -R /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
# Services that packages would start stay off in a root without an init.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

bind proc "$root/proc" -t proc
bind sysfs "$root/sys" -t sysfs
bind /dev "$root/dev" --bind
bind /dev/pts "$root/dev/pts" --bind
bind shm "$root/dev/shm" -t tmpfs -o mode=1777
mkdir -p "$root/root/.cache/zib"
if [ "${FRESH_COLD:-0}" != 1 ]; then
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/zib
    mkdir -p "$cache"
    bind "$cache" "$root/root/.cache/zib" --bind
fi

in_root() { # NAME=VALUE... command...: in the root, with a login's plain environment
    chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/sh TERM=dumb \
        LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
# (c_rehash warns about the bundle, which is no single certificate.)
in_root update-ca-certificates 2>&1 >/dev/null | grep -v "^rehash: warning" >&2 || true

commit=$(git -C "$top" rev-parse HEAD)
[ -z "$(git -C "$top" status --porcelain)" ] ||
    say "uncommitted changes stay out: the run takes the commit $commit"
git clone -q --no-checkout "$top" "$root/root/zib"
git -C "$root/root/zib" checkout -q "$commit"
say "cloned $(git -C "$top" log -1 --format='%h %s' "$commit")"

# The display: a private Xvfb of a usual desktop's size, its socket bound into the root.
fifo=$work/displayfd
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" 2>"$work/xvfb.log" &
xvfb_pid=$!
read -r display <"$fifo" || true
[ -n "$display" ] || die "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"
mkdir -p "$root/tmp/.X11-unix"
chmod 1777 "$root/tmp/.X11-unix"
touch "$root/tmp/.X11-unix/X$display"
bind "/tmp/.X11-unix/X$display" "$root/tmp/.X11-unix/X$display" --bind

packages() {
    in_root dpkg-query -W -f='${db:Status-Abbrev} ${Installed-Size}\n' |
        awk '/^ii/ { n++; kb += $2 } END { printf "%d packages, %.0f MB installed\n", n, kb / 1024 }'
}
say "the fresh root: $(packages)"

# make run: the piece on the display, its sound captured into a file through ALSA.
cat >"$root/root/.asoundrc" <<'EOT'
pcm.!default { type file slave.pcm "null" file "/root/make-run.wav" format "wav" }
EOT
say "make run"
t=$(now)
(
    in_root DISPLAY=":$display" sh -c 'cd /root/zib && make run' >"$work/make-run.log" 2>&1
    echo $? >"$work/make-run.status"
) &
make_pid=$!
failures=""
window=""
# Installing and building come first; a window that has not come in half an hour will not.
deadline=$(($(now) + 1800))
while kill -0 "$make_pid" 2>/dev/null && [ "$(now)" -lt "$deadline" ]; do
    window=$(xdotool search --name '^zib$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 1
done
run_seconds=$(($(now) - t))
shots=0
if [ -n "$window" ]; then
    say "the piece's window is up after $run_seconds s"
    sleep 2
    for n in 1 2 3 4 5; do
        xwd -root -silent >"$root/root/make-run-$n.xwd" && shots=$n
        sleep 0.3
    done
    xdotool keydown Escape
    for _ in $(seq 100); do
        kill -0 "$make_pid" 2>/dev/null || break
        sleep 0.1
    done
    xdotool keyup Escape
fi
if kill -0 "$make_pid" 2>/dev/null; then
    stop_root_processes
fi
wait "$make_pid" 2>/dev/null || true
make_pid=""
run_status=$(cat "$work/make-run.status" 2>/dev/null || echo none)
tail -3 "$work/make-run.log" | sed 's/^/  | /'
if [ -z "$window" ]; then
    tail -30 "$work/make-run.log" | sed 's/^/  | /'
    failures="$failures; make run showed no window (status $run_status)"
elif [ "$run_status" != 0 ]; then
    failures="$failures; make run ended with status $run_status after Esc held, expected 0"
fi
rm -f "$root/root/.asoundrc"
after_run=$(packages)
say "after make run: $after_run"

# What the user's home, /tmp and the session's runtime folder hold, but for the build folder and
# the cache.
# Not counted: systemd's install (which the test packages bring) makes /root/.ssh, as on every
# machine with systemd; Wine keeps its server's folder, and GnuPG (checking the signatures of the
# source packages' lists) its sockets' folder, in /run/user/UID whenever /run/user exists,
# whatever the environment says, and those go with the session.
listing() {
    (cd "$root" && find root tmp var/tmp run/user/0 \( -path root/zib/build -o -path root/.cache/zib \
        -o -path 'root/make-run*' -o -path root/.ssh -o -path run/user/0/wine \
        -o -path run/user/0/gnupg \) -prune -o -print 2>/dev/null) | sort
}

# make test: as in a desktop session, the display set and a PulseAudio of the session's in
# XDG_RUNTIME_DIR, which the tests must leave alone.
session=$work/session
mkdir -p "$session/home" "$session/runtime" "$root/run/user/0"
chmod 700 "$session/runtime" "$root/run/user/0"
HOME=$session/home XDG_RUNTIME_DIR=$session/runtime pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --load="module-native-protocol-unix auth-anonymous=1" \
    --load="module-null-sink sink_name=session" >"$work/pulseaudio.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 50); do
    HOME=$session/home XDG_RUNTIME_DIR=$session/runtime pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
bind "$session/runtime" "$root/run/user/0" --bind
listing >"$work/before-test"
say "make test"
t=$(now)
test_status=0
in_root DISPLAY=":$display" XDG_RUNTIME_DIR=/run/user/0 sh -c 'cd /root/zib && make test' ||
    test_status=$?
test_seconds=$(($(now) - t))
[ "$test_status" = 0 ] || failures="$failures; make test failed (status $test_status)"
after_test=$(packages)
listing >"$work/after-test"
# New entries, each shown once at the top of what is new.
left=$(comm -13 "$work/before-test" "$work/after-test" |
    awk 'top == "" || index($0, top "/") != 1 { print "/" $0; top = $0 }')

# The picture and the sound of make run, judged with the test build's own tools: a pass of the
# piece 4 times enlarged, centred on 1920x1080 on black.
examine=/root/zib/build/tests/e2e/examine
picture="not checked: the test build made no examine"
sound="not checked"
if [ -x "$root$examine" ] && [ "$shots" -gt 0 ]; then
    picture=""
    for n in $(seq "$shots"); do
        picture=$(in_root "$examine" frame /root/zib/build/zibdata.dat "/root/make-run-$n.xwd" \
            3600 4 320 60) && break
    done
    case "$picture" in
    "pass "*", outside black" | "tear "*", outside black") ;;
    *) failures="$failures; the screen of make run is no pass 4x at 320,60 on black: $picture" ;;
    esac
    sound=$(in_root "$examine" wav /root/make-run.wav) || true
    peak=${sound##* peak }
    case "$peak" in
    *[!0-9]* | "") failures="$failures; make run's sound: $sound" ;;
    *) [ "$peak" -gt 1000 ] || failures="$failures; make run's sound is silent: $sound" ;;
    esac
elif [ -n "$window" ]; then
    failures="$failures; make run's picture and sound were not checked"
fi
[ -z "$left" ] || failures="$failures; make test left files outside build/ and ~/.cache/zib"

echo
say "make run: window after $run_seconds s, status $run_status; $after_run"
say "  screen: $picture"
say "  sound: $sound"
say "make test: $test_seconds s, status $test_status; $after_test"
if [ -n "$left" ]; then
    say "  left outside build/ and ~/.cache/zib:"
    echo "$left" | sed 's/^/    /'
else
    say "  left nothing outside build/ and ~/.cache/zib"
fi
say "all in $(($(now) - started)) s on $(nproc) processors"
if [ -n "$failures" ]; then
    echo "$failures" | sed 's/^; //; s/; /\n/g' | sed 's/^/FAIL: /'
    exit 1
fi
say "passed"
