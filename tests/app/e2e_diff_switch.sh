#!/bin/sh
# -D opens a diff window on two files: typing in the right pane and saving it
# keeps the filler lines out of the file; closing the window leaves the
# server running until a client asks it to quit.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
printf 'alpha\nbeta\ngamma\n' > "$HOME/left.txt"
printf 'alpha\ngamma\nnew\n' > "$HOME/right.txt"
start_orvn -n -p -l -r -D "$HOME/left.txt" "$HOME/right.txt"

title=$(xdotool getwindowname "$wid")
[ "$title" = "Diff window" ] || fail "the window is '$title', not the diff window"

# The right pane has the focus, its point at the top.
type_text "X"
keys ctrl+x ctrl+s
wait_content "$HOME/right.txt" "$(printf 'Xalpha\ngamma\nnew')" ||
  fail "the right pane was not saved without its filler lines: $(od -An -c "$HOME/right.txt" | head -3)"
[ "$(cat "$HOME/left.txt")" = "$(printf 'alpha\nbeta\ngamma')" ] || fail "the left file changed"

keys ctrl+x ctrl+c
wait_gone "Diff window" || fail "the diff window stayed"
"$orvn" -q >/dev/null 2>&1
wait_exit 20 || fail "the editor ended with status $?"
exit 0
