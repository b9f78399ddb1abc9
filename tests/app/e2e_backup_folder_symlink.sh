#!/bin/sh
# The private backup folder refuses (a symlink to a folder of the same
# user, which is never written through) and an untitled buffer must be kept
# there: SIGTERM asks nothing and ends; the undo log that holds the edit
# stays, the next start says where it is, and the quit after that keeps it.
# Before, SIGTERM asked "Some backups failed, quit anyway? [y/N]" and
# waited; a kill -9 then lost the edit, the next start said nothing, and
# the next quit removed the log.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
mkdir "$HOME/elsewhere"
ln -s elsewhere "$HOME/.orvn-backup"
printf 'kept\n' > "$HOME/a.txt"

start_orvn -n -p -l -r "$HOME/a.txt"
keys Escape y
type_text "lost words"
wait_edited || fail "the edit was not handled"
keys ctrl+shift+n
wait_title '*/a.txt' || fail "Shift+Ctrl+N did not show a.txt"
kill -TERM "$opid"
wait_exit 10 || fail "SIGTERM: exit status $?"
[ -z "$(ls -A "$HOME/elsewhere")" ] || fail "a copy was written through the link: $(ls -a "$HOME/elsewhere")"
log=$(sed -n 's|^Not kept: the edits of an untitled buffer are in its undo log ||p' "$tmp/orvn.log")
[ -n "$log" ] || fail "standard error did not say where the edits are"
[ "$(undo_log_typed "$log")" = "lost words" ] || fail "the undo log $log does not hold the edit"

# The next start says where the edits are.
start_orvn -n -p -l
poll 'grep -qF "could not be backed up: they are in the undo log $log" "$tmp/orvn.log"' ||
  fail "the next start did not say where the edits are: $(cat "$tmp/orvn.log")"
# A quit with nothing modified asks nothing, and keeps that log.
keys ctrl+x ctrl+z
wait_exit 20 || fail "quit: exit status $?"
[ "$(undo_log_typed "$log")" = "lost words" ] || fail "the quit removed the undo log $log"
exit 0
