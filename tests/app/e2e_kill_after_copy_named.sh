#!/bin/sh
# A kill -9 after SIGTERM has named the whole copy of one modified buffer,
# while the copy of a larger one is still being written, so before the
# state file naming the copies: the next start brings the first buffer back
# from its copy, modified, and does not say its edits "could not be backed
# up"; only the buffer with no copy is said to be in its undo log. Before,
# the start reopened the file without the edit and said it could not be
# backed up, though its whole copy lay beside it.
#
# A start that does not reopen the windows says where their copies are.
#
# Then a buffer with neither a copy nor an undo log (the private backup
# folder and the undo log folder both refused): the next start says its
# edits are lost, where before it said nothing.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
printf 'small\n' > a.txt
# Large enough that writing its copy takes a while.
python3 -c '
import sys
line = b"the quick brown fox jumps over the lazy dog " * 4 + b"\n"
sys.stdout.buffer.write(line * (24 * 1024 * 1024 // len(line)))
' > b.txt

start_orvn -n -p -l -r "$HOME/a.txt" "$HOME/b.txt"
keys A ctrl+shift+n X
wait_logged A 60 && wait_logged X 60 || fail "the edits were not handled: $(xdotool getwindowname "$wid")"
kill -TERM "$opid"
# Straight after the first copy is named, without the usual pause.
seen_end=$(($(date +%s) + 60))
while [ ! -e "$HOME/._#a.txt" ]; do
  kill -0 "$opid" 2>/dev/null || fail "SIGTERM ended before a copy of a.txt was seen"
  [ "$(date +%s)" -ge "$seen_end" ] && fail "no copy of a.txt was named"
done
kill -KILL "$opid"
wait "$opid" 2>/dev/null
opid=""
[ "$(cat "$HOME/._#a.txt")" = "Asmall" ] || fail "the copy of a.txt is not the edited text"
b_copied=""
[ -e "$HOME/._#b.txt" ] && b_copied=yes

start_orvn -n -p -l
grep -F "a.txt could not be backed up" "$tmp/orvn.log" &&
  fail "the start said the edits of a.txt were not backed up, though its copy is there"
if [ -z "$b_copied" ]; then
  log=$(sed -n "s|^The unsaved edits of $HOME/b.txt could not be backed up: they are in the undo log ||p" "$tmp/orvn.log")
  [ -n "$log" ] || fail "the start did not say where the edits of b.txt are: $(cat "$tmp/orvn.log")"
  [ "$(undo_log_typed "$log")" = X ] || fail "the undo log $log does not hold the edit of b.txt"
fi
# What came back: a second SIGTERM keeps a copy of what is modified.
kill -TERM "$opid"
wait_exit 60 || fail "second SIGTERM: exit status $?"
grep -q "^filename = '$HOME/._#a.txt'\$" "$HOME/.flstate" ||
  fail "a.txt did not come back with its edit: $(cat "$HOME/.flstate")"
[ "$(cat "$HOME/._#a.txt")" = "Asmall" ] || fail "the edit of a.txt was lost"
[ "$(cat "$HOME/a.txt")" = "small" ] || fail "a.txt itself was written"
# A start that does not reopen the windows names the copy it leaves.
start_orvn -n -p -l -r
poll 'grep -qF "The unsaved edits of $HOME/a.txt are kept in $HOME/._#a.txt" "$tmp/orvn.log"' ||
  fail "a start without reopening did not say where the edits are: $(cat "$tmp/orvn.log")"
end_process "$opid"
opid=""

# Neither a copy nor an undo log.
rm -rf "$HOME/.orvn-undo" "$HOME/.orvn-backup" "$HOME"/._#* "$HOME/.flstate"
printf 'in the way\n' > "$HOME/.orvn-undo"
mkdir "$HOME/elsewhere"
ln -s elsewhere "$HOME/.orvn-backup"
start_orvn -n -p -l -r "$HOME/a.txt"
keys Escape y
type_text "gone words"
poll 'case "$(xdotool getwindowname "$wid")" in */a.txt) false ;; *) true ;; esac' ||
  fail "the new tab was not shown"
keys ctrl+shift+p
wait_title '*/a.txt' || fail "Shift+Ctrl+P did not show a.txt"
kill -TERM "$opid"
wait_exit 20 || fail "third SIGTERM: exit status $?"
grep -qF "Not kept: the edits of an untitled buffer are lost" "$tmp/orvn.log" ||
  fail "SIGTERM did not say the edits are lost: $(cat "$tmp/orvn.log")"
start_orvn -n -p -l -r
poll 'grep -qF "The unsaved edits of an untitled buffer could not be backed up: they are lost" "$tmp/orvn.log"' ||
  fail "the next start did not say the edits are lost: $(cat "$tmp/orvn.log")"
exit 0
