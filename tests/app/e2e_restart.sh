#!/bin/sh
# restart-the-editor keeps a modified buffer in a backup, executes the
# program again as a server, and the new server reopens the window with the
# buffer still modified, its backup kept until then; -q then asks about it
# before quitting, and the backup of the edit let go is removed.
. "$(dirname "$0")/e2e_lib.shlib"
# A server left running by a failure ends with the test's X display.

start_x
printf 'line\n' > "$HOME/a.txt"
start_orvn -n -l -r "$HOME/a.txt"
type_text "x"
keys Escape a
# The process executes itself as a daemon, which forks: the first one ends.
wait_exit 20 || fail "the restarted process did not hand over to its server"
grep -q '^xline$' "$HOME/._#a.txt" 2>/dev/null ||
  grep -q "^filename = '$HOME/._#a.txt'\$" "$HOME/.flstate" || fail "no backup at restart: $(ls -a "$HOME")"

w=$(wait_window 'a\.txt$') || fail "the restarted server did not reopen a.txt"
ls -a "$HOME" | grep -qE '^\.orvn-5' || fail "the restarted server has no socket"
# The backup stays while the buffer is unsaved: a crash now loses nothing.
[ -e "$HOME/._#a.txt" ] || fail "the backup went before the buffer was saved or closed"

# The buffer is still modified: -q asks, and Return takes the offered "Yes".
# The server asks within the quit request, before it reads the next key.
timeout 20 "$orvn" -q || fail "-q did not return 0"
focus "$w"
keys Return
poll '! ls -a "$HOME" | grep -qE "^\.orvn-5"' || fail "the server did not quit after the question"
[ "$(cat "$HOME/a.txt")" = "line" ] || fail "the file was written"
# The user let the edit go: its backup goes too, and is not restored again.
[ -e "$HOME/._#a.txt" ] && fail "the backup outlived the quit that dropped its edits"
grep -q '_#' "$HOME/.flstate" && fail "the state file still names a backup: $(cat "$HOME/.flstate")"
exit 0
