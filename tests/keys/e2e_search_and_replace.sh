#!/bin/sh
# Incremental search and query-replace in the running program: the prompt
# line takes the typed pattern, the point lands after the match, and the
# replacement keys answer at each match.
. "$(dirname "$0")/../app/e2e_lib.shlib"
start_x
printf 'one two three two\n' > "$HOME/s.txt"
start_orvn -n -p -l -r "$HOME/s.txt"

keys ctrl+s
type_text "tw"
type_text "o"
keys Return
type_text "X"

# Each prompt runs its own event loop: the keys wait in the queue for it.
keys Escape percent
type_text "two"
keys Return
type_text "2"
keys Return
keys ctrl+r
keys ctrl+x ctrl+s
wait_content "$HOME/s.txt" "one twoX three 2" ||
  fail "after search and replace: '$(cat "$HOME/s.txt")'"

keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"
exit 0
