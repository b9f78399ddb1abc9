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

keys Escape percent
sleep 0.3
type_text "two"
keys Return
sleep 0.2
type_text "2"
keys Return
sleep 0.2
keys ctrl+r
sleep 0.2
keys ctrl+x ctrl+s
i=0
while [ "$(cat "$HOME/s.txt")" = "one two three two" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
got=$(cat "$HOME/s.txt")
[ "$got" = "one twoX three 2" ] || fail "after search and replace: '$got'"

keys ctrl+x ctrl+z
sleep 0.3
keys Return
wait_exit 10 || fail "exit status $?"
exit 0
