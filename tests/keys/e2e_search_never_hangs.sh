#!/bin/sh
# A runaway pattern and a long search in the running program: the editor
# answers at once for a pattern that would make a backtracker run for ever,
# and ^G stops a long back-reference search, so the keys typed after it land.
. "$(dirname "$0")/../app/e2e_lib.shlib"
start_x
line=$(printf 'a%.0s' $(seq 41))
printf '%s\nend\n' "$line" > "$HOME/s.txt"
start_orvn -n -p -l -r "$HOME/s.txt"

keys ctrl+s ctrl+f
type_text 'a*a*a*a*a*a*a*a*a*a*a*a*b'
keys Return
type_text "X"
keys ctrl+x ctrl+s
poll '[ "$(head -c 1 "$HOME/s.txt")" = X ]' || fail "the editor hangs on a*a*...b: '$(head -c 20 "$HOME/s.txt")'"
# Saved: quitting asks nothing.
keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"

# Each line costs the back reference about half a million steps: the whole
# search would take far longer than the wait below.
awk 'BEGIN { s = ""; for (i = 0; i < 1000; i++) s = s "a"; for (i = 0; i < 4000; i++) print s }' > "$HOME/big.txt"
start_orvn -n -p -l -r "$HOME/big.txt"
keys ctrl+s ctrl+f
type_text '\(a*\)b\1'
# The ^G waits in the queue behind the Return: the search reads it.
keys Return ctrl+g
type_text "Z"
keys ctrl+x ctrl+s
poll '[ "$(head -c 1 "$HOME/big.txt")" = Z ]' || fail "^G did not stop the search"
# Saved: quitting asks nothing.
keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"
exit 0
