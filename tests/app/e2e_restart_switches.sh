#!/bin/sh
# A server started with -no-orvnrc is restarted with it: the new process
# writes no configuration file, shows no About box and reopens the window
# with its edit. The window keeps its size across restarts.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
printf 'line\n' > "$HOME/a.txt"

# Not start_orvn: it writes a configuration file first, which this test
# must not have.
"$orvn" -n -l -r -no-orvnrc "$HOME/a.txt" >"$tmp/orvn.log" 2>&1 &
opid=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --name 'a\.txt$' 2>/dev/null | head -n1)
[ -n "$wid" ] || fail "no window appeared"
focus "$wid"
size() { xdotool getwindowgeometry "$1" | sed -n 's/ *Geometry: //p'; }
first_size=$(size "$wid")
[ -n "$first_size" ] || fail "no geometry for the window"
type_text "x"

restarted=0
while [ $restarted -lt 3 ]; do
  old=$wid
  focus "$old"
  keys Escape a
  poll '! xdotool getwindowname "$old" >/dev/null 2>&1' || fail "restart $((restarted + 1)): the old window stayed"
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name 'a\.txt$' 2>/dev/null | head -n1)
  [ -n "$wid" ] || fail "restart $((restarted + 1)) did not reopen a.txt; windows: $(windows_shown)"
  restarted=$((restarted + 1))
  [ -e "$HOME/.orvnrc" ] && fail "restart $restarted wrote a configuration file"
  xdotool search --onlyvisible --name '^About' >/dev/null 2>&1 && fail "restart $restarted showed the About box"
  now=$(size "$wid")
  [ "$now" = "$first_size" ] || fail "restart $restarted: the window is $now, it was $first_size"
done
wait_exit 20 || true

# The edit is still there, unsaved: kept in its backup by each restart.
grep -q '^xline$' "$HOME/._#a.txt" || fail "the edit was lost over the restarts: $(ls -a "$HOME")"
[ "$(cat "$HOME/a.txt")" = "line" ] || fail "the file itself was written"
# Saved now, the edit reaches the file.
focus "$wid"
keys ctrl+x ctrl+s
wait_content "$HOME/a.txt" "xline" || fail "saving the restored buffer: $(cat "$HOME/a.txt")"
pid=$(xdotool getwindowpid "$wid" 2>/dev/null)
timeout 20 "$orvn" -q || fail "-q did not return 0"
[ -n "$pid" ] && { poll '! kill -0 "$pid" 2>/dev/null' || fail "the server did not quit"; }
[ -e "$HOME/.orvnrc" ] && fail "quitting wrote a configuration file"
exit 0
