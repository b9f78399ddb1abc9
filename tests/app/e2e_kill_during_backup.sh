#!/bin/sh
# A kill -9 at any moment after SIGTERM, while the modified buffers are being
# copied, leaves no empty or partial file under a backup's name: every
# "._#NAME" there is holds the whole edited text, the file itself is as it
# was, and the undo log still holds the edit. What the cut-short copy left
# of itself (its temporary file) is removed by the next start. Before, the
# name was taken first by an empty file, which a kill while the text was
# being written left for good, with the temporary file beside it.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
bk="$HOME/.orvn-backup"
# Large enough that writing its copy takes a while.
python3 -c '
import sys
line = b"the quick brown fox jumps over the lazy dog " * 4 + b"\n"
sys.stdout.buffer.write(line * (24 * 1024 * 1024 // len(line)))
' > a.txt
cp a.txt "$tmp/old"
{ printf 'X'; cat a.txt; } > "$tmp/new"

# The files whose names match the shell pattern $1 in HOME and in the
# private backup folder, one a line.
present() {
  for d in "$HOME" "$bk"; do
    for f in "$d"/$1; do [ -e "$f" ] && echo "$f"; done
  done
  return 0
}

# Waits, without the usual pause between tries, until a file matching $1
# is there or the editor has ended; false after 20 s.
until_present() {
  seen_end=$(($(date +%s) + 20))
  while [ -z "$(present "$1")" ]; do
    kill -0 "$opid" 2>/dev/null || return 0
    [ "$(date +%s)" -ge "$seen_end" ] && return 1
  done
  return 0
}

check_after_kill() {
  cmp -s a.txt "$tmp/old" || fail "$1: the file itself was changed"
  for copy in $(present '._#a.txt*'); do
    [ -s "$copy" ] || fail "$1: an empty copy was left: $copy"
    cmp -s "$copy" "$tmp/new" || fail "$1: $copy is not the edited text ($(stat -c %s "$copy") bytes)"
  done
  # The edit is in the copy the state file names, or else in an undo log,
  # which the state file names once the ending has begun ($2 set): as kept,
  # or as the place of the edits until their copy is made.
  named=$(sed -n "s|^filename = '\(.*/\._#a\.txt.*\)'\$|\1|p" "$HOME/.flstate")
  if [ -n "$named" ]; then
    cmp -s "$named" "$tmp/new" || fail "$1: the state file names $named, not a whole copy"
  else
    logs=$(ls "$HOME"/.orvn-undo/U-* 2>/dev/null)
    [ -n "$2" ] && logs=$(sed -n 's/^kept_undo_log = "\([^"]*\)" .*/\1/p; s/^copy_due = [0-9]* [0-9]* "\([^"]*\)"$/\1/p' "$HOME/.flstate")
    kept=""
    for log in $logs; do
      [ "$(undo_log_typed "$log")" = X ] && kept=$log
    done
    [ -n "$kept" ] || fail "$1: neither a copy nor an undo log that the state file names holds the edit: $(cat "$HOME/.flstate")"
  fi
  rm -f "$HOME"/.orvn-undo/U-*
}

# Each moment: what the test waits for after SIGTERM before the kill.
for moment in at-once writing named 0.05 0.2 0.5 ended; do
  start_orvn -n -p -l -r "$HOME/a.txt"
  leftovers=$(present '.._#a.txt.orvn-*')
  [ -z "$leftovers" ] || fail "the start after the kill left: $leftovers"
  rm -f $(present '._#a.txt*')
  keys X ctrl+shift+n
  wait_logged X 60 || fail "$moment: the edit was not handled"
  kill -TERM "$opid"
  case $moment in
    at-once) ;;
    writing) until_present '.._#a.txt.orvn-*' || fail "no copy was being written" ;;
    named) until_present '._#a.txt' || fail "no copy was named" ;;
    ended) wait_exit 60 || fail "SIGTERM: exit status $?" ;;
    *) sleep "$moment" ;;
  esac
  [ -n "$opid" ] && kill -KILL "$opid" 2>/dev/null
  [ -n "$opid" ] && wait "$opid" 2>/dev/null
  opid=""
  case $moment in
    writing | named | ended) check_after_kill "$moment" begun ;;
    *) check_after_kill "$moment" ;;
  esac
done
# The last start finds what the kill at its end left.
start_orvn -n -p -l -r "$HOME/a.txt"
leftovers=$(present '.._#a.txt.orvn-*')
[ -z "$leftovers" ] || fail "the start after the kill left: $leftovers"
exit 0
