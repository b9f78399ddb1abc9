#!/bin/sh
# Another program writes the file the editor has saved: undoing the save,
# and saving a buffer brought back from its SIGTERM backup, ask before
# writing over that program's version, and keep it on No.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"

question_open() { set -- $(mean_colour 4 4 300 14); [ $(($1 + $2 + $3)) -gt 300 ]; }
question_closed() { poll '! question_open' || fail "the question did not close"; }

# Appends the line $2 to file $1 the moment a save puts the file in place
# (renamed in, or closed after writing): another program that writes the
# file as soon as it appears, while the save may still be finishing.
append_on_save() {
  rm -f "$tmp/watching"
  python3 -c '
import ctypes, os, struct, sys
path, line, ready = sys.argv[1], sys.argv[2], sys.argv[3]
libc = ctypes.CDLL(None)
IN_CLOSE_WRITE, IN_MOVED_TO = 0x8, 0x80
fd = libc.inotify_init1(0)
if fd < 0 or libc.inotify_add_watch(fd, os.path.dirname(path).encode(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0:
    sys.exit(1)
open(ready, "w").close()
name = os.path.basename(path).encode()
while True:
    buf = os.read(fd, 65536)
    at = 0
    while at < len(buf):
        n = struct.unpack_from("iIII", buf, at)[3]
        at += 16 + n
        if buf[at - n:at].rstrip(b"\0") == name:
            with open(path, "a") as f:
                f.write(line + "\n")
            sys.exit(0)
' "$1" "$2" "$tmp/watching" &
  watcher=$!
  also_end="$also_end $watcher"
  poll '[ -e "$tmp/watching" ]' || fail "the watch on $1 was not set"
}

# Undo of a save after another program appended a line, at once.
printf 'one\n' > "$HOME/a.txt"
start_orvn -n -p -l -r "$HOME/a.txt"
append_on_save "$HOME/a.txt" appended
type_text "zero"
keys Return ctrl+x ctrl+s
wait_pid "$watcher" || fail "nothing appended to the saved file (status $?)"
[ "$(cat "$HOME/a.txt")" = "$(printf 'zero\none\nappended')" ] || fail "^X^S did not save: $(cat "$HOME/a.txt")"
keys ctrl+minus
wait_question || fail "undo of the save asked nothing"
keys Return  # the offered answer: No
question_closed
[ "$(cat "$HOME/a.txt")" = "$(printf 'zero\none\nappended')" ] ||
  fail "undo wrote over the other program's line: $(cat "$HOME/a.txt")"
# Asked again at the next undo; Yes brings back the file before the save.
keys ctrl+minus
wait_question || fail "the next undo asked nothing"
type_text "y"
keys Return
wait_content "$HOME/a.txt" "one" || fail "Yes did not bring back the old file: $(cat "$HOME/a.txt")"
keys ctrl+x ctrl+z
wait_question || fail "quit with a modified buffer asked nothing"
keys Return
wait_exit 20 || fail "exit status $?"

# SIGTERM with an unsaved edit, another program rewrites the file, restart, save.
rm -f "$HOME/.flstate"
printf 'kept\n' > "$HOME/b.txt"
start_orvn -n -p -l -r "$HOME/b.txt"
type_text "new "
wait_edited || fail "the edit was not handled"
kill -TERM "$opid"
wait_exit 20
grep -q '^new kept$' "$HOME/._#b.txt" || fail "no backup of b.txt: $(ls -a "$HOME")"
printf 'outside\n' > "$HOME/b.txt"
start_orvn -n -p -l
wait_title '*b.txt' || fail "b.txt did not come back ($(xdotool getwindowname "$wid"))"
keys ctrl+x ctrl+s
wait_question || fail "the save after the restart asked nothing"
type_text "n"
keys Return
question_closed
[ "$(cat "$HOME/b.txt")" = "outside" ] || fail "the outside change was overwritten: $(cat "$HOME/b.txt")"
# Saying yes writes the restored edit.
keys ctrl+x ctrl+s
wait_question || fail "the second save asked nothing"
type_text "y"
keys Return
wait_content "$HOME/b.txt" "new kept" || fail "Yes did not save: $(cat "$HOME/b.txt")"
kill -TERM "$opid"
wait_exit 20
exit 0
