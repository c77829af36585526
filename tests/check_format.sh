#!/bin/sh
# Fails, naming the files, when a tracked C or C++ source differs from what clang-format makes of
# it with the project's .clang-format.
set -u
cd "$(dirname "$0")/.." || exit 1
files=$(git ls-files '*.cpp' '*.h') || exit 1
[ -n "$files" ] || exit 0
# shellcheck disable=SC2086
clang-format --dry-run --Werror $files
