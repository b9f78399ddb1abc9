#!/bin/sh
# The status box of the real program shows what commands say and the keys of
# a sequence being typed, and is empty again after three more keys. Read from
# the screen: the box's pixels with text differ from the empty box.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
printf 'one two three\n' > "$HOME/a.txt"
start_orvn -n -p -l -r "$HOME/a.txt"

# The middle of the status bar, where the message is drawn centred.
box() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  mean_colour $((WIDTH / 2 - 90)) $((HEIGHT - 16)) 180 12
}

keys ctrl+f ctrl+f ctrl+f
empty=$(box)
keys ctrl+space
poll '[ "$(box)" != "$empty" ]' || fail "no message after set-the-mark"
keys ctrl+f ctrl+f ctrl+f
poll '[ "$(box)" = "$empty" ]' || fail "the message stayed after three keys"
keys ctrl+x
poll '[ "$(box)" != "$empty" ]' || fail "no echo of the prefix key"
keys equal ctrl+f ctrl+f ctrl+f
poll '[ "$(box)" = "$empty" ]' || fail "the line count stayed after three keys"
# ^X^M (save-macro) is reached: with no macro it says so, and the next key
# is no longer behind the ^X.
keys ctrl+x ctrl+m
poll '[ "$(box)" != "$empty" ]' || fail "^X^M said nothing"
type_text "z"
keys ctrl+x ctrl+s
poll 'head -n1 "$HOME/a.txt" | grep -q "z"' || fail "the key after ^X^M did not type"
echo PASS
