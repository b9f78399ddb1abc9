#!/bin/sh
# SIGTERM asks nothing: modified buffers are kept in "._#" backups beside
# their files (an untitled one as "._#0" in the private folder under HOME),
# the state file names the backups, and the next start brings them back
# modified. The backups stay until the buffers are saved or closed, so that
# SIGTERM, restart, kill -9, restart still finds every edit; every backup and
# state file is readable by its owner only.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
printf 'kept\n' > "$HOME/a.txt"
chmod 600 "$HOME/a.txt"
umask 022

start_orvn -n -p -l -r "$HOME/a.txt"
type_text "new "
keys Escape y
type_text "draft"
# SIGTERM must not overtake the typed keys; then going to the first tab and
# back shows in the title.
wait_edited || fail "the edit was not handled"
keys ctrl+shift+n
wait_title '*/a.txt' || fail "Shift+Ctrl+N did not show a.txt ($(xdotool getwindowname "$wid"))"
keys ctrl+shift+p
poll 'case "$(xdotool getwindowname "$wid")" in */a.txt) false ;; *) true ;; esac' ||
  fail "Shift+Ctrl+P did not come back to the new tab"
kill -TERM "$opid"
wait_exit 20

bk="$HOME/.orvn-backup"
[ "$(cat "$HOME/a.txt")" = "kept" ] || fail "the file itself was written"
grep -q '^new kept$' "$HOME/._#a.txt" || fail "no backup of a.txt: $(ls -a "$HOME")"
[ "$(cat "$bk/._#0")" = "draft" ] || fail "no backup of the untitled buffer under HOME: $(ls -a "$HOME" "$bk")"
grep -q "^filename = '$bk/._#0'\$" "$HOME/.flstate" || fail "state file: $(cat "$HOME/.flstate")"
ls -a "$HOME" | grep -qE '^\.orvn-5' && fail "the socket file is left after SIGTERM"

private() {
  for f in "$@"; do
    [ "$(stat -c %a "$f")" = 600 ] || fail "$f is $(stat -c %a "$f"), not 600"
  done
}
private "$HOME/._#a.txt" "$bk/._#0" "$HOME/.flstate"
[ "$(stat -c %a "$bk")" = 700 ] || fail "the backup folder is $(stat -c %a "$bk")"

# Restart, then a crash before anything is saved, then a start again.
start_orvn -n -p -l
# Another file opened through the socket rewrites the state file: it must
# still name the backups, not the files they save.
printf 'other\n' > "$HOME/b.txt"
"$orvn" "$HOME/b.txt" || fail "the client failed"
poll 'grep -q "^filename = .$HOME/b.txt" "$HOME/.flstate"' || fail "b.txt not in the state file: $(cat "$HOME/.flstate")"
grep -q "^filename = '$HOME/._#a.txt'" "$HOME/.flstate" || fail "the state file lost a.txt's backup: $(cat "$HOME/.flstate")"
grep -q "^filename = '$bk/._#0'" "$HOME/.flstate" || fail "the state file lost the untitled backup: $(cat "$HOME/.flstate")"
[ -e "$bk/._#0" ] || fail "the untitled backup went before the buffer was saved or closed"
[ -e "$HOME/._#a.txt" ] || fail "the backup of a.txt went before the buffer was saved or closed"
xdotool search --onlyvisible --name '\._#' >/dev/null 2>&1 && fail "a window is titled with its backup's name"
kill -KILL "$opid"
wait "$opid" 2>/dev/null
opid=""
rm -f "$HOME"/.orvn-5*

start_orvn -n -p -l
poll 'xdotool search --onlyvisible --name "b.txt" >/dev/null 2>&1' || fail "the windows did not come back after kill -9"
kill -TERM "$opid"
wait_exit 20
# Both come back modified each time: backed up again at this SIGTERM.
grep -q '^new kept$' "$HOME/._#a.txt" || fail "a.txt did not come back modified after the crash"
[ "$(cat "$bk/._#0")" = "draft" ] || fail "the untitled buffer did not come back after the crash"
private "$HOME/._#a.txt" "$bk/._#0" "$HOME/.flstate"
[ -e "$HOME/._orvn_file_info" ] && private "$HOME/._orvn_file_info"

# SIGTERM while a question waits for an answer still keeps the edits.
rm -f "$HOME/._#a.txt" "$bk/._#0" "$HOME/.flstate"
start_orvn -n -p -l -r "$HOME/a.txt"
type_text "asked "
keys ctrl+x ctrl+z
wait_question || fail "quitting with a modified buffer asked nothing"
kill -TERM "$opid"
wait_exit 20
grep -q '^asked kept$' "$HOME/._#a.txt" || fail "SIGTERM during a question lost the edit: $(ls -a "$HOME")"
exit 0
