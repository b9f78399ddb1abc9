#!/bin/sh
# SIGTERM while a question is open, with a buffer to be enciphered whose key
# was not yet given: the open question is ended, nothing more is asked (no
# key: nobody may be there to give one), and the program quits, its edits
# kept plain in the private backup folder only, never beside the file. The
# request was dropped once (the key could not be asked while another
# question was open); then the key was asked, which held up every ending.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
printf 'kept\n' > "$HOME/a.txt"
printf 'other\n' > "$HOME/b.txt"

start_orvn -n -p -l -r "$HOME/a.txt"
type_text "new "
# Enciphered from now on, with no key yet.
keys Escape ctrl+e Escape ctrl+e
# The completion list of "Find File:" lies light over the dark text.
list_shown() { set -- $(mean_colour 20 30 100 6); [ $(($1 + $2 + $3)) -gt 450 ]; }
keys ctrl+x ctrl+r
poll list_shown || fail "no file list under the question"
kill -TERM "$opid"
wait_exit 20 || fail "exit status $?"
[ "$(cat "$HOME/a.txt")" = "kept" ] || fail "the file itself was written"
ls -a "$HOME" | grep -q '^\._#' && fail "a plain copy was left beside the file: $(ls -a "$HOME")"
grep -q '^new kept$' "$HOME/.orvn-backup/._#a.txt" ||
  fail "no copy in the private folder: $(ls -a "$HOME/.orvn-backup" 2>&1)"
exit 0
