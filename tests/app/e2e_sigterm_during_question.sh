#!/bin/sh
# SIGTERM while a question is open, with a buffer whose backup needs a key
# not yet given: the open question is ended so that the key can be asked,
# the backup is written enciphered, and the program quits. The request was
# dropped before: the question asked for the key could not be asked while
# another was open, and the program went on as if no SIGTERM had come.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
printf 'kept\n' > "$HOME/a.txt"
printf 'other\n' > "$HOME/b.txt"

start_orvn -n -p -l -r "$HOME/a.txt"
type_text "new "
# Enciphered from now on, with no key yet: no backup can be written without one.
keys Escape ctrl+e Escape ctrl+e
# The completion list of "Find File:" lies light over the dark text.
list_shown() { set -- $(mean_colour 20 30 100 6); [ $(($1 + $2 + $3)) -gt 450 ]; }
keys ctrl+x ctrl+r
poll list_shown || fail "no file list under the question"
kill -TERM "$opid"
poll '! list_shown' || fail "the question open at SIGTERM was not ended"
# The key for the backup is asked now.
wait_question || fail "no question for the key"
type_text "k1"
keys Return
wait_exit 20 || fail "exit status $?"
[ "$(cat "$HOME/a.txt")" = "kept" ] || fail "the file itself was written"
[ -s "$HOME/._#a.txt" ] || fail "no backup of a.txt: $(ls -a "$HOME")"
grep -q 'new kept' "$HOME/._#a.txt" && fail "the backup is not enciphered"
exit 0
