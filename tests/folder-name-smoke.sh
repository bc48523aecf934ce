#!/usr/bin/env bash
# A checkout in a folder whose name holds a space, a quote and a command
# substitution: a clone of this repository there is configured through the
# Makefile, builds the program alone, runs it on Qt's offscreen platform, and
# rebuilds and loads a saved operation; nothing in the name is run. (A double
# quote is left out: CMake cannot configure in such a folder.)
set -uo pipefail
repository=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
program=
cleanup() {
  [[ -n $program ]] && kill "$program" 2>/dev/null && wait "$program"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

# What the name would make if it were run is newer than this.
touch "$work/started"
clone="$work/it's \$(touch pwned) x/piaskownica"
git clone -q "$repository" "$clone" || fail "git clone failed"
make -s -C "$clone" build/.configured || fail "the configure failed"
(cd "$clone" && bash scripts/build-program build "$jobs") >"$work/build.log" 2>&1 \
  || { tail -30 "$work/build.log"; fail "the program did not build"; }

# HOME and TMPDIR of its own, so that everything it writes goes with the
# folder.
mkdir -p "$work/home" "$work/tmp"
log=$work/program.log
HOME=$work/home TMPDIR=$work/tmp QT_QPA_PLATFORM=offscreen bash "$clone/scripts/run" "$clone/build" 2>"$log" &
program=$!
# Saved as editors save: a new file renamed over the old one. Seen by the
# watch, or read by its first build should it start after the save.
cat >"$clone/operations/Button4.cpp.new" <<'OPERATION'
void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t width, std::int32_t height)
{
    ForEachPixel(plane, width, height, [](std::uint8_t& blue, std::uint8_t&, std::uint8_t&) { blue = 255 - blue; });
}
OPERATION
mv "$clone/operations/Button4.cpp.new" "$clone/operations/Button4.cpp"

built=
for _ in $(seq 600); do
  grep -q '^operations/Button4\.cpp: .*build' "$log" && { built=yes; break; }
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
[[ -n $built ]] || { cat "$log"; fail "no build of the saved operation was loaded"; }
grep '^operations/Button4\.cpp: ' "$log"

kill "$program"
wait "$program"
status=$?
program=
[[ $status -eq 0 ]] || { cat "$log"; fail "the program ended with status $status"; }
made=$(find / "$work" -xdev -name pwned -newer "$work/started" 2>/dev/null)
[[ -z $made ]] || fail "the folder's name was run: $made"
echo "passed: built, ran and rebuilt a saved operation in '$clone'"
