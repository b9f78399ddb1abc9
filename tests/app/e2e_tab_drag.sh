#!/bin/sh
# A tab dragged with the pointer along the tab bar moves to where it is
# dropped: before the tab whose left half holds the pointer. Seen on the
# screen (where the current tab is drawn) and in the order that going to the
# next tab follows.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
for n in 1 2 3; do printf 'text %s\n' "$n" > "$HOME/t$n.txt"; done
start_orvn -n -p -l -r "$HOME/t1.txt" "$HOME/t2.txt" "$HOME/t3.txt"

title_is() { wait_title "*$1" 10 || fail "the title is '$(xdotool getwindowname "$wid")', not ...$1"; }
# Goes to the next tab until t1.txt is the current one.
n=0
until case "$(xdotool getwindowname "$wid")" in *t1.txt) true ;; *) false ;; esac; do
  n=$((n + 1))
  [ $n -le 3 ] || fail "no tab t1.txt"
  before=$(xdotool getwindowname "$wid")
  keys ctrl+shift+n
  poll '[ "$(xdotool getwindowname "$wid")" != "$before" ]' 10 || fail "Shift+Ctrl+N left the title at '$before'"
done
title_is t1.txt

# The current tab is drawn in its own colour: "first last" of the run of
# pixels of colour $1 that holds x=$2, on a row across the tab bar.
row=15
bar_row() {
  xwd -silent -id "$wid" | convert xwd:- -crop 400x1+0+$row +repage txt:- |
    awk -F'[ ,:]+' 'NR > 1 { print $1, $NF }'
}
colour_at() { bar_row | awk -v at="$1" '$1 == at { print $2 }'; }
# The title changes before the tab bar is drawn again, and a loaded machine
# may show the old bar for a while: the first tab is drawn as the current
# one when its colour differs from the second tab's.
poll 'a1=$(colour_at 10); a2=$(colour_at 100); [ -n "$a1" ] && [ -n "$a2" ] && [ "$a1" != "$a2" ]' 10 ||
  fail "the first tab is not drawn as the current one"
active=$a1
# "first last" of the run of the current tab's colour.
active_run() {
  bar_row | awk -v c="$active" '$2 == c { if (a == "") a = $1; b = $1 } END { if (a != "") print a, b }'
}
set -- $(active_run)
[ $# -eq 2 ] || fail "no current tab on the screen"
first=$1
width=$(($2 - $1 + 2))    # a tab and the border it shares with the next
[ "$width" -gt 20 ] || fail "a tab $width pixels wide"

# Pressed on its label and moved in steps, as a hand moves it, past the 5
# pixels that start a drag, then over the left half of the third tab: t1
# goes before t3.
drag() {
  xdotool mousemove --window "$wid" "$1" 8 mousedown 1
  step=$(( $2 > $1 ? 10 : -10 ))
  x=$1
  while [ $(( ($2 - x) * step )) -gt 0 ]; do
    x=$((x + step))
    [ $(( ($2 - x) * step )) -ge 0 ] || x=$2
    xdotool mousemove --window "$wid" "$x" 8
  done
  xdotool mouseup 1
}
drag $((first + 8)) $((first + 2 * (width - 1) + 6))
poll 'set -- $(active_run); [ $# -eq 2 ] && [ "$1" -gt $((first + width / 2)) ] && [ "$1" -lt $((first + width * 3 / 2)) ]' 10 ||
  fail "the dragged tab is not drawn second: $(active_run)"
title_is t1.txt
keys ctrl+shift+n
title_is t3.txt
keys ctrl+shift+n
title_is t2.txt
keys ctrl+shift+n
title_is t1.txt

# Back before the tab that is now first: the order is as at the start.
drag $((first + width + 8)) $((first + 6))
poll 'set -- $(active_run); [ $# -eq 2 ] && [ "$1" -le $((first + 2)) ]' 10 ||
  fail "the dragged tab is not drawn first again"
keys ctrl+shift+n
title_is t2.txt
keys ctrl+shift+n
title_is t3.txt

keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"
exit 0
