#!/bin/sh
# A key held down on the test display types one character: the display does
# not repeat keys. A loaded machine can hold a key that xdotool presses for
# far longer than the repeat delay, and a repeat would type into the editor
# what the test never typed.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
printf 'x\n' > "$HOME/r.txt"
start_orvn -n -p -l "$HOME/r.txt"
# Held for three times the usual repeat delay.
xdotool keydown a
sleep 2
xdotool keyup a
keys ctrl+x ctrl+s
wait_content "$HOME/r.txt" "ax" || fail "the held key typed: $(cat "$HOME/r.txt")"
kill -TERM "$opid"
wait_exit 20 || fail "exit status $?"
exit 0
