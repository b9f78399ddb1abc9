#!/bin/sh
# Another program puts a pipe in the place of the edited file: the save is
# refused with a message, the edit stays in the buffer, and the server goes
# on serving (a client's window opens within seconds). It used to wait in
# open() for a reader with every window frozen.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
printf 'kept\n' > "$HOME/a.txt"
printf 'other\n' > "$HOME/b.txt"

start_orvn -n -p -l "$HOME/a.txt"
type_text "new "
wait_edited || fail "the edit was not handled"
rm "$HOME/a.txt"
mkfifo "$HOME/a.txt"
keys ctrl+x ctrl+s
# The file changed on disk: the question comes first, and Yes goes on.
wait_question || fail "no question about the file changed on disk"
keys Return
timeout 15 "$orvn" "$HOME/b.txt" >"$tmp/client.log" 2>&1 || fail "the client failed: $(cat "$tmp/client.log")"
poll 'xdotool search --onlyvisible --name "b\.txt" >/dev/null 2>&1' 10 ||
  fail "no window for b.txt: the server waits; windows: $(windows_shown)"
# A window opened by a client takes the pointer (to its centre) a moment
# after it shows, and comes on top again then: only after that is a.txt's
# window raised and clicked, or the click and keys go to b.txt.
bwid=$(xdotool search --onlyvisible --name 'b\.txt' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$bwid")"
centre="$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
poll '[ "$(xdotool getmouselocation --shell | sed -n "s/^[XY]=//p" | paste -sd " ")" = "$centre" ]' 10 ||
  fail "the pointer did not move into b.txt's window: $(xdotool getmouselocation), centre $centre"
[ -p "$HOME/a.txt" ] || fail "the pipe was replaced"

# The edit is still in the buffer: once a file is back, it is saved there.
rm "$HOME/a.txt"
printf 'kept\n' > "$HOME/a.txt"
wid=$(xdotool search --onlyvisible --name 'a\.txt$' | head -n1)
[ -n "$wid" ] || fail "a.txt's window is gone"
xdotool windowraise "$wid"
focus "$wid"
xdotool mousemove --window "$wid" 200 200 click 1
keys ctrl+x ctrl+s
poll 'question_shown || [ "$(cat "$HOME/a.txt")" = "new kept" ]' || fail "the second save did nothing"
question_shown && keys Return
wait_content "$HOME/a.txt" "new kept" || fail "the edit was lost: $(cat "$HOME/a.txt")"
kill -TERM "$opid"
wait_exit 20
exit 0
