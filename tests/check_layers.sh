#!/bin/sh
# Fails, naming the include, when a tracked C or C++ source includes a file of a layer above its
# own, or when two files include each other. The layers, lowest first, by top folder:
#   0  platform, content (the generated object list), web (the library's browser port)
#   1  datafile, music, scene
#   2  app, record, tools
#   3  tests, bench
# A folder may include its own layer and those below. An include with a folder in front is read
# from the top of the tree, one without from the including file's folder; includes of other
# folders (the libraries' own) are not looked at.
set -u
cd "$(dirname "$0")/.." || exit 1
files=$(git ls-files '*.c' '*.cpp' '*.h') || exit 1
[ -n "$files" ] || exit 0
# shellcheck disable=SC2086
grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $files | awk '
BEGIN {
    split("platform content web", l0); split("datafile music scene", l1)
    split("app record tools", l2); split("tests bench", l3)
    for (i in l0) layer[l0[i]] = 0
    for (i in l1) layer[l1[i]] = 1
    for (i in l2) layer[l2[i]] = 2
    for (i in l3) layer[l3[i]] = 3
    failed = 0
}
{
    from = substr($0, 1, index($0, ":") - 1)
    target = $0
    sub(/^[^"]*"/, "", target)
    sub(/".*$/, "", target)
    if (index(target, "/") == 0) {
        folder = from
        sub(/\/[^\/]*$/, "", folder)
        target = folder "/" target
    }
    from_top = from; sub(/\/.*$/, "", from_top)
    to_top = target; sub(/\/.*$/, "", to_top)
    if (!(to_top in layer))
        next
    if (from_top in layer && layer[to_top] > layer[from_top]) {
        printf "%s includes %s, of a layer above its own\n", from, target
        failed = 1
    }
    edge[from " " target] = 1
}
END {
    for (e in edge) {
        split(e, ends, " ")
        if (ends[1] < ends[2] && (ends[2] " " ends[1]) in edge) {
            printf "%s and %s include each other\n", ends[1], ends[2]
            failed = 1
        }
    }
    exit failed
}'
