#!/bin/sh
# The program shows a named file in an editor window, edits and saves it
# from the keys, takes clicks and the wheel, and keeps running.
. "$(dirname "$0")/../app/e2e_lib.shlib"
start_x
seq 1 3000 > "$HOME/f.txt"
# -n: the process stays the server itself, so its pid is the window's.
start_orvn -n -p -l -r "$HOME/f.txt"

wait_title '*f.txt' || fail "the window is titled '$(xdotool getwindowname "$wid")', not f.txt"
# The first lines are drawn: the top left of the text is not all background.
text_drawn() {
  set -- $(mean_colour 4 4 120 16)
  [ $(($1 + $2 + $3)) -gt 30 ]
}
poll text_drawn || fail "the first line shows no text (colour $(mean_colour 4 4 120 16))"

keys Down Down ctrl+e x y Return ctrl+x ctrl+s
wait_content "$HOME/f.txt" "$( (seq 1 2; echo 3xy; echo; seq 4 3000) )" ||
  fail "the keys did not edit and save: $(head -n 5 "$HOME/f.txt" | od -An -c | tr -s ' \n' ' ')"

keys Next Prior Left BackSpace
xdotool mousemove --window "$wid" 100 100
xdotool click 5 click 5 click 4
xdotool click 1 click --repeat 3 --delay 50 1
xdotool mousemove --window "$wid" 795 590 click 1
title=$(xdotool getwindowname "$wid")
# The program is still there and answers: a new tab shows in the title.
keys Escape y
poll '[ "$(xdotool getwindowname "$wid" 2>/dev/null)" != "$title" ]' ||
  fail "the program did not answer after the clicks and the wheel"
kill -0 "$opid" 2>/dev/null || fail "the program died on input"
exit 0
