#!/bin/sh
# In the running program: a macro whose incremental search went on to the
# next match (^N) before its pattern was typed again searches, when
# replayed, from that match as the keys did; the text typed after it lands
# where it landed when recorded.
. "$(dirname "$0")/../app/e2e_lib.shlib"
start_x
printf 'ab y ab y ab z\nab y ab y ab z\n' > "$HOME/s.txt"
start_orvn -n -p -l -r "$HOME/s.txt"

keys ctrl+x parenleft
keys ctrl+s ctrl+s
type_text "ab"
keys ctrl+n ctrl+a ctrl+k
type_text "y"
keys Return
type_text "!"
keys ctrl+x parenright
keys ctrl+n ctrl+a
keys ctrl+x ctrl+e
keys ctrl+x ctrl+s
wait_content "$HOME/s.txt" "$(printf 'ab y ab y! ab z\nab y ab y! ab z')" ||
  fail "search replayed: '$(cat "$HOME/s.txt")'"

keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"
exit 0
