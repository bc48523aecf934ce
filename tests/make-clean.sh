#!/usr/bin/env bash
# `make clean` on a build folder that holds saved pictures beside the program:
# everything built goes, the saved pictures stay where they were.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

build=$work/build
mkdir -p "$build/bin/images256" "$build/tests"
touch "$build/CMakeCache.txt" "$build/bin/piaskownica" "$build/bin/images256/gradient-grid.bmp" \
  "$build/tests/window_test" "$build/bin/Image-2024-06-01-12-00.bmp" "$build/bin/Image-07.03.2024-09-05.bmp"
make -s -C "$source_dir" clean BUILD_DIR="$build" || fail "make clean failed"
left=$(cd "$build" 2>/dev/null && find . -mindepth 1 | sort | tr '\n' ' ')
expected='./bin ./bin/Image-07.03.2024-09-05.bmp ./bin/Image-2024-06-01-12-00.bmp '
[[ $left == "$expected" ]] || fail "left: '$left', expected: '$expected'"

# Without saved pictures nothing of the folder is left.
rm "$build"/bin/Image-*
make -s -C "$source_dir" clean BUILD_DIR="$build" || fail "make clean failed"
[[ ! -e $build ]] || fail "left: $(find "$build")"
echo "passed: make clean kept the saved pictures and nothing else"
