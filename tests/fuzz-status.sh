#!/usr/bin/env bash
# scripts/fuzz with stand-ins for the three fuzzers, each ending with a status
# of the case's choosing: the script's status is the first failure's, and its
# summary names each fuzzer's executions and findings.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# bmp png jpeg statuses, and the script's.
cases=("0 0 0 0" "0 1 0 1" "0 3 77 3" "2 0 0 2")
for case in "${cases[@]}"; do
  read -r bmp png jpeg expected <<<"$case"
  build=$work/build-$bmp-$png-$jpeg
  mkdir -p "$build"
  for kind in bmp png jpeg; do
    declare -n code=$kind
    printf '#!/bin/sh\necho "stat::number_of_executed_units: 5"\nexit %s\n' "$code" >"$build/${kind}_fuzzer"
    chmod +x "$build/${kind}_fuzzer"
  done
  bash "$source_dir/scripts/fuzz" "$build" 1 1 >"$work/summary" 2>&1
  status=$?
  [[ $status == "$expected" ]] || fail "statuses $bmp $png $jpeg gave $status, expected $expected: $(cat "$work/summary")"
  grep -q "^png: 5 executions, 0 findings" "$work/summary" || fail "summary: $(cat "$work/summary")"
done
echo "passed: the fuzzers' first failure is the script's status"
