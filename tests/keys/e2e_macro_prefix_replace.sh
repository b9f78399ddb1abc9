#!/bin/sh
# In the running program: a recorded macro replays what the keys did, keys
# behind a prefix act as their command alone, and a replacement too long is
# refused without touching the text.
. "$(dirname "$0")/../app/e2e_lib.shlib"
start_x
printf 'abcd\nef\ngh\nij\n' > "$HOME/m.txt"
start_orvn -n -p -l -r "$HOME/m.txt"

# Two kills recorded: the end of the line, then its newline; the replay
# does the same on the next line (not two whole lines).
keys Right Right
keys ctrl+x parenleft ctrl+k ctrl+k ctrl+x parenright
keys ctrl+x ctrl+e
keys ctrl+x ctrl+s
wait_content "$HOME/m.txt" "$(printf 'abgh\nij')" ||
  fail "macro of two kills: '$(cat "$HOME/m.txt")'"

# Esc ; enters word-replace mode and Esc ; leaves it: X overwrites, Y is
# inserted.
keys ctrl+a
keys Escape semicolon
type_text "X"
keys Escape semicolon
type_text "Y"
keys ctrl+x ctrl+s
wait_content "$HOME/m.txt" "$(printf 'XYbgh\nij')" ||
  fail "word-replace mode toggled by Esc ;: '$(cat "$HOME/m.txt")'"

# A regular-expression replacement whose expansion passes 256 bytes is
# refused: the text stays, and the next keys are typed as usual.
keys ctrl+a
keys Escape dollar
type_text "XY"
keys Return
amps=$(printf '%0200d' 0 | tr 0 '&')
type_text "$amps"
keys Return
keys ctrl+e
type_text "Z"
keys ctrl+x ctrl+s
wait_content "$HOME/m.txt" "$(printf 'XYbghZ\nij')" ||
  fail "a replacement too long: '$(cat "$HOME/m.txt")'"

keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"
exit 0
