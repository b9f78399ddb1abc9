#!/bin/sh
# In the running program: a macro that begins with a redo redoes as the key
# did, and a line motion after a failed incremental search keeps the column
# the search went back to, however the screen was drawn meanwhile.
. "$(dirname "$0")/../app/e2e_lib.shlib"
start_x
printf 'abc\nabc\n' > "$HOME/r.txt"
start_orvn -n -p -l -r "$HOME/r.txt"

# Kill the line, undo, record a redo; undo again and replay it.
keys ctrl+k ctrl+minus
keys ctrl+x parenleft ctrl+equal ctrl+x parenright
keys ctrl+minus
keys ctrl+x ctrl+e
keys ctrl+x ctrl+s
wait_content "$HOME/r.txt" "$(printf '\nabc')" ||
  fail "a replayed redo: '$(cat "$HOME/r.txt")'"
keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"

printf 'abcd\nxxxxxx\nxay\n' > "$HOME/g.txt"
start_orvn -n -p -l -r "$HOME/g.txt"
keys Right Right Right
keys ctrl+s ctrl+s
type_text "aa"
keys Return ctrl+n
type_text "Q"
keys ctrl+x ctrl+s
wait_content "$HOME/g.txt" "$(printf 'abcd\nxxxQxxx\nxay')" ||
  fail "a line motion after a failed search: '$(cat "$HOME/g.txt")'"
keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"
exit 0
