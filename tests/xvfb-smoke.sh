#!/usr/bin/env bash
# The real program on a virtual X server, through Qt's xcb platform: its
# window appears with its caption, and Alt+X ends it with status 0.
# Exits 77 (skipped) where Xvfb or xdotool is not installed.
set -uo pipefail
program=$1
caption='Piaskownica przetwarzania obrazu'

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/install-deps)"; exit 77; }
done

work=$(mktemp -d)
server=
app=
cleanup() {
  [[ -n $app ]] && kill "$app" 2>/dev/null
  [[ -n $server ]] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

# -displayfd: the server picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")
export QT_QPA_PLATFORM=xcb

"$program" >"$work/program.log" 2>&1 &
app=$!
window=$(timeout 30 xdotool search --sync --name "^$caption\$" | head -1)
[[ -n $window ]] || fail "no window named '$caption' appeared"
echo "window $window: $(xdotool getwindowname "$window")"

# Without a window manager the window gets the keyboard only when given it;
# the program may take a moment to notice, so Alt+X is repeated until it ends.
xdotool windowfocus --sync "$window"
for _ in $(seq 50); do
  kill -0 "$app" 2>/dev/null || break
  xdotool key alt+x
  sleep 0.2
done
kill -0 "$app" 2>/dev/null && fail "Alt+X did not end the program"
wait "$app"
status=$?
app=
cat "$work/program.log"
[[ $status -eq 0 ]] || fail "the program ended with status $status"
echo "passed: Alt+X ended the program with status 0"
