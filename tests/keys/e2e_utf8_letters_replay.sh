#!/bin/sh
# In the running program, on a UTF-8 file: a Cyrillic letter typed from the
# keyboard is repeated by ^C and replayed by a macro as the whole letter (it
# was its first byte alone), and a macro that ran a query-replace replays its
# answers without asking again.
. "$(dirname "$0")/../app/e2e_lib.shlib"
start_x
printf 'é\naαβ bαβ\naαβ bαβ\n' > "$HOME/u.txt"
start_orvn -n -p -l -r "$HOME/u.txt"

type_text "ж"
keys ctrl+c
keys ctrl+x parenleft
type_text "ω"
keys Tab Tab
keys ctrl+x parenright
keys ctrl+x ctrl+e
keys ctrl+x ctrl+s
wait_content "$HOME/u.txt" "$(printf 'жжω\t\tω\t\té\naαβ bαβ\naαβ bαβ')" ||
  fail "letters repeated and replayed: '$(cat "$HOME/u.txt")'"

# Recorded on the second line: the first match replaced, the second skipped.
keys ctrl+n ctrl+a
keys ctrl+x parenleft
keys Escape percent
type_text "αβ"
keys Return
type_text "x"
keys Return Return space ctrl+g
keys ctrl+x parenright
# ^G left the point at the match offered next, on the third line.
keys ctrl+a
keys ctrl+x ctrl+e
keys ctrl+x ctrl+s
wait_content "$HOME/u.txt" "$(printf 'жжω\t\tω\t\té\nax bαβ\nax bαβ')" ||
  fail "query-replace replayed: '$(cat "$HOME/u.txt")'"

keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"
exit 0
