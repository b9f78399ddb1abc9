#!/bin/sh
# A new user's first minutes: open a C file, see it drawn with a status bar,
# type, and quit through the question about the modified buffer.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
printf 'int main(void) {\n\treturn 0;\n}\n' > "$HOME/t.c"
start_orvn -n -p -l -r "$HOME/t.c"

geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
w=${geometry%x*}
h=${geometry#*x}
# The status bar: the last rows are in the frame colour, not the text's black.
status_bar() {
  set -- $(mean_colour 100 $((h - 10)) 200 6)
  [ "$1" -gt 100 ] && [ "$2" -gt 80 ]
}
poll status_bar || fail "no status bar at the bottom (colour $(mean_colour 100 $((h - 10)) 200 6))"
# The text is drawn: the first line is not all background.
text_drawn() {
  set -- $(mean_colour 4 4 120 16)
  [ $(($1 + $2 + $3)) -gt 30 ]
}
poll text_drawn || fail "the first line shows no text (colour $(mean_colour 4 4 120 16))"

type_text "hello"
# Declined, the question leaves the editor and the edit: saving writes it.
decline_quit
keys ctrl+x ctrl+s
wait_content "$HOME/t.c" "$(printf 'helloint main(void) {\n\treturn 0;\n}')" ||
  fail "the edit was not kept after n: $(head -n1 "$HOME/t.c")"
# Accepted, it quits and the later edit is dropped.
type_text "more"
quit_through_question
[ "$(head -n1 "$HOME/t.c")" = "helloint main(void) {" ] || fail "quitting wrote the file: $(head -n1 "$HOME/t.c")"
# Quitting removed the undo logs.
[ ! -d "$HOME/.orvn-undo" ] || fail "undo logs left behind"
exit 0
