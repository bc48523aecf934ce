#!/usr/bin/env bash
# `make clean` on the folders of the plain, the checked and the fuzzers'
# builds: everything built goes, the pictures saved beside a program and what
# the fuzzers found stay where they were.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
folders=(BUILD_DIR="$work/build" CHECKED_DIR="$work/checked" FUZZ_DIR="$work/fuzz")

mkdir -p "$work/build/bin/images256" "$work/build/tests" "$work/checked/bin" \
  "$work/fuzz/corpus-bmp" "$work/fuzz/findings-bmp" "$work/fuzz/findings-png"
touch "$work/build/CMakeCache.txt" "$work/build/bin/piaskownica" "$work/build/bin/images256/gradient-grid.bmp" \
  "$work/build/tests/window_test" "$work/build/bin/Image-2024-06-01-12-00.bmp" \
  "$work/build/bin/Image-07.03.2024-09-05.bmp" \
  "$work/checked/CMakeCache.txt" "$work/checked/bin/piaskownica" "$work/checked/bin/Image-2024-06-02-08-30.bmp" \
  "$work/fuzz/bmp_fuzzer" "$work/fuzz/bmp.log" "$work/fuzz/corpus-bmp/seed.bmp" "$work/fuzz/findings-png/crash-1"
make -s -C "$source_dir" clean "${folders[@]}" || fail "make clean failed"
left=$(cd "$work" && find build checked fuzz -mindepth 1 2>/dev/null | sort | tr '\n' ' ')
expected='build/bin build/bin/Image-07.03.2024-09-05.bmp build/bin/Image-2024-06-01-12-00.bmp '
expected+='checked/bin checked/bin/Image-2024-06-02-08-30.bmp fuzz/findings-png fuzz/findings-png/crash-1 '
[[ $left == "$expected" ]] || fail "left: '$left', expected: '$expected'"

# Without saved pictures and findings nothing of the folders is left.
rm -r "$work"/build/bin/Image-* "$work"/checked/bin/Image-* "$work/fuzz/findings-png"
make -s -C "$source_dir" clean "${folders[@]}" || fail "make clean failed"
for folder in build checked fuzz; do
  [[ ! -e $work/$folder ]] || fail "left: $(find "$work/$folder")"
done
echo "passed: make clean kept the saved pictures and the findings, and nothing else"
