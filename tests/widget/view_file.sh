#!/bin/sh
# The program shows a named file in an editor view, takes keys, clicks and
# the wheel, and keeps running. Needs a display (make test runs under Xvfb).
bin="$1"
if [ -z "$DISPLAY" ]; then echo "no display: skipped"; exit 0; fi
tmp=$(mktemp -d /tmp/orvn-view-XXXXXX)
HOME="$tmp"; export HOME
seq 1 3000 > "$tmp/f.txt"
# -n: the process stays the server itself, so its pid is the window's.
"$bin" -n "$tmp/f.txt" &
pid=$!
status=0
sleep 1.5
if ! kill -0 "$pid" 2>/dev/null; then echo "the program did not start"; status=1; fi
if [ $status = 0 ] && command -v xdotool >/dev/null; then
  wid=$(timeout 5 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
  if [ -n "$wid" ]; then
    xdotool windowfocus --sync "$wid" 2>/dev/null
    xdotool mousemove --window "$wid" 100 100
    xdotool key --window "$wid" Down Down End x y Return Next Prior Left BackSpace
    xdotool click 5 click 5 click 4
    xdotool click 1 click --repeat 3 --delay 50 1
    xdotool mousemove --window "$wid" 795 590 click 1
    sleep 0.5
  fi
  if ! kill -0 "$pid" 2>/dev/null; then echo "the program died on input"; status=1; fi
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
rm -rf "$tmp"
exit $status
