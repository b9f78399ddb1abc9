#!/bin/sh
# SIGTERM asks nothing: modified buffers are kept in "._#" backups beside
# their files (an untitled one as "._#0" in its folder), the state file names
# the backups, and the next start brings them back modified and removes them.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
printf 'kept\n' > "$HOME/a.txt"

start_orvn -n -p -l -r "$HOME/a.txt"
type_text "new "
keys Escape y
type_text "draft"
# SIGTERM must not overtake the typed keys: going to the first tab and back
# shows in the title once the program has handled every key before it.
keys ctrl+shift+n
wait_title '*/a.txt' || fail "Shift+Ctrl+N did not show a.txt ($(xdotool getwindowname "$wid"))"
keys ctrl+shift+p
poll 'case "$(xdotool getwindowname "$wid")" in */a.txt) false ;; *) true ;; esac' ||
  fail "Shift+Ctrl+P did not come back to the new tab"
kill -TERM "$opid"
wait_exit 20

[ "$(cat "$HOME/a.txt")" = "kept" ] || fail "the file itself was written"
grep -q '^new kept$' "$HOME/._#a.txt" || fail "no backup of a.txt: $(ls -a "$HOME")"
[ "$(cat "$HOME/._#0")" = "draft" ] || fail "no backup of the untitled buffer: $(ls -a "$HOME")"
grep -q "^filename = '$HOME/._#0'\$" "$HOME/.flstate" || fail "state file: $(cat "$HOME/.flstate")"
ls -a "$HOME" | grep -qE '^\.orvn-5' && fail "the socket file is left after SIGTERM"

start_orvn -n -p -l
poll '[ ! -e "$HOME/._#0" ] && [ ! -e "$HOME/._#a.txt" ]'
[ -e "$HOME/._#0" ] && fail "the untitled backup was not taken back"
[ -e "$HOME/._#a.txt" ] && fail "the backup of a.txt was not taken back"
kill -TERM "$opid"
wait_exit 20
# Both come back modified: backed up again at the next SIGTERM.
grep -q '^new kept$' "$HOME/._#a.txt" || fail "a.txt did not come back modified"
[ "$(cat "$HOME/._#0")" = "draft" ] || fail "the untitled buffer did not come back modified"
exit 0
