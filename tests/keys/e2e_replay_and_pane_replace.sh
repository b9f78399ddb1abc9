#!/bin/sh
# In the running program: a replayed macro drops a selection where the typed
# keys dropped it, and query-replace never acts on a match that the other
# pane's edit took away.
. "$(dirname "$0")/../app/e2e_lib.shlib"
start_x

# Shift+Right twice selects two characters, ^E drops the selection, x is
# typed at the line's end; the replay on the next line does the same (it
# typed x over the selection it had kept).
printf 'abcdef\nabcdef\n' > "$HOME/m.txt"
start_orvn -n -p -l -r "$HOME/m.txt"
keys ctrl+x parenleft shift+Right shift+Right ctrl+e x ctrl+x parenright
keys ctrl+n ctrl+a ctrl+x ctrl+e
keys ctrl+x ctrl+s
wait_content "$HOME/m.txt" "$(printf 'abcdefx\nabcdefx')" ||
  fail "a replayed selection: '$(cat "$HOME/m.txt")'"
keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"

# A match of foo is offered in the first pane; the second pane deletes the
# line holding it (a click takes the keys there, toggle-pane brings them
# back: a click in the first pane would end the query-replace). ^R in the
# first pane then offers the next foo instead of replacing what now stands
# where the match was, and a second ^R replaces that one. The keys go to the
# query-replace until it ends: the save comes after.
printf 'abc foo def\nline two foo\n' > "$HOME/q.txt"
start_orvn -n -p -l -r "$HOME/q.txt"
keys ctrl+x ctrl+g
keys Escape percent
type_text "foo"
keys Return
type_text "X"
keys Return
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" $((WIDTH / 2)) $((HEIGHT * 3 / 4)) click 1
keys Escape less ctrl+k ctrl+k ctrl+x p
keys ctrl+r ctrl+r
keys ctrl+x ctrl+s
wait_content "$HOME/q.txt" "line two X" ||
  fail "^R after the other pane deleted the match, then ^R: '$(cat "$HOME/q.txt")'"
keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"
exit 0
