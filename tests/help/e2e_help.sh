#!/bin/sh
# Esc Esc opens the manual in its own window; a search there reports its hits
# and ^G hides the window again.
. "$(dirname "$0")/../app/e2e_lib.shlib"

start_x
printf 'hello\n' >"$HOME/a.txt"
start_orvn "$HOME/a.txt"
keys Escape Escape
i=0
hw=""
while [ -z "$hw" ] && [ $i -lt 200 ]; do
  hw=$(xdotool search --onlyvisible --name "Orvane Documentation" 2>/dev/null | head -n1)
  [ -z "$hw" ] && sleep 0.05
  i=$((i + 1))
done
[ -n "$hw" ] || fail "the help window did not open"
xdotool windowfocus --sync "$hw" 2>/dev/null || xdotool windowfocus "$hw"
sleep 0.3
if [ -n "$SHOT0" ]; then xwd -silent -id "$hw" | convert xwd:- "$SHOT0"; fi
type_text "Keyboard commands"
keys Return
sleep 0.3
if [ -n "$SHOT" ]; then xwd -silent -id "$hw" | convert xwd:- "$SHOT"; fi
keys ctrl+g
i=0
while xdotool search --onlyvisible --name "Orvane Documentation" >/dev/null 2>&1 && [ $i -lt 100 ]; do
  sleep 0.05
  i=$((i + 1))
done
xdotool search --onlyvisible --name "Orvane Documentation" >/dev/null 2>&1 && fail "^G did not close the help window"

# Waits for a visible window of that title; fails after 10 s.
wait_window() {
  i=0
  found=""
  while [ -z "$found" ] && [ $i -lt 200 ]; do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -z "$found" ] && sleep 0.05
    i=$((i + 1))
  done
  [ -n "$found" ] || fail "$2"
}

# Esc ? then ^X^F explains load-file in the explanation window.
xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
sleep 0.3
keys Escape question ctrl+x ctrl+f
wait_window "Key binding documentation" "explain-key showed no explanation"
if [ -n "$SHOT2" ]; then xwd -silent -id "$found" | convert xwd:- "$SHOT2"; fi
xdotool windowfocus --sync "$found" 2>/dev/null || xdotool windowfocus "$found"
keys Escape
i=0
while xdotool search --onlyvisible --name "Key binding documentation" >/dev/null 2>&1 && [ $i -lt 100 ]; do
  sleep 0.05
  i=$((i + 1))
done
xdotool search --onlyvisible --name "Key binding documentation" >/dev/null 2>&1 && fail "Escape did not close the explanation"

# apropos finds a command by a part of its name and explains it.
xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
sleep 0.3
keys ctrl+s ctrl+c
type_text "same-file"
keys Return
wait_window "Key binding documentation" "apropos showed no explanation"
echo PASS
