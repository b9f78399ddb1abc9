#!/bin/sh
# A file whose name holds a line end, open in one tab, and an unsaved edit
# in another: SIGTERM keeps the edit, and the next start brings back both
# tabs, the edit still unsaved. Before, the name cut the state file: the
# next start restored neither, said nothing, and left the backup unnamed.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
nl='
'
odd="$HOME/line${nl}end.txt"
printf 'odd\n' > "$odd"
printf 'bee\n' > "$HOME/b.txt"

start_orvn -n -p -l -r "$HOME/b.txt" "$odd"
type_text "edit "
wait_edited || fail "the edit was not handled"
keys ctrl+shift+n
wait_title '*line*' || fail "the second tab is not the odd name: $(xdotool getwindowname "$wid")"
kill -TERM "$opid"
wait_exit 20 || fail "SIGTERM: exit status $?"
[ "$(cat "$HOME/._#b.txt")" = "edit bee" ] || fail "no backup of b.txt: $(ls -a "$HOME")"

# The next start: both tabs, b.txt modified; a second SIGTERM shows what
# came back in the state file it writes.
start_orvn -n -p -l
kill -TERM "$opid"
wait_exit 20 || fail "second SIGTERM: exit status $?"
python3 - "$HOME" <<'PY' || fail "not both tabs came back: $(cat "$HOME/.flstate")"
import sys
home = sys.argv[1]
state = open(home + "/.flstate").read()
want_odd = 'filename = "' + home + '/line\\012end.txt"\n'
want_b = "filename = '" + home + "/._#b.txt'\n"
sys.exit(0 if want_odd in state and want_b in state else 1)
PY
[ "$(cat "$HOME/._#b.txt")" = "edit bee" ] || fail "the edit of b.txt was lost: $(ls -a "$HOME")"
[ "$(cat "$odd")" = "odd" ] || fail "the odd file changed"
[ "$(cat "$HOME/b.txt")" = "bee" ] || fail "b.txt itself was written"
exit 0
