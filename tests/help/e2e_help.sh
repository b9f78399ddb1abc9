#!/bin/sh
# Esc Esc opens the manual in its own window, a search there reports its
# hits, ^G and Escape hide it; explain-key and apropos show a command's help.
. "$(dirname "$0")/../app/e2e_lib.shlib"

# Waits for a visible window of that title (its id in $found); fails after 10 s.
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

# Waits until no window of that title is visible; fails after 5 s.
wait_gone() {
  i=0
  while xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && [ $i -lt 100 ]; do
    sleep 0.05
    i=$((i + 1))
  done
  xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && fail "$2"
}

focus() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.3
}

start_x
printf 'hello\n' >"$HOME/a.txt"
start_orvn "$HOME/a.txt"

keys Escape Escape
wait_window "Orvane Documentation" "the help window did not open"
focus "$found"
if [ -n "$SHOT0" ]; then xwd -silent -id "$found" | convert xwd:- "$SHOT0"; fi
type_text "Keyboard commands"
keys Return
sleep 0.3
if [ -n "$SHOT" ]; then xwd -silent -id "$found" | convert xwd:- "$SHOT"; fi
keys ctrl+g
wait_gone "Orvane Documentation" "^G did not close the help window"

focus "$wid"
keys Escape Escape
wait_window "Orvane Documentation" "the help window did not open again"
focus "$found"
keys Escape
wait_gone "Orvane Documentation" "Escape did not close the help window"

# Esc ? then ^X^F explains load-file in the explanation window.
focus "$wid"
keys Escape question ctrl+x ctrl+f
wait_window "Key binding documentation" "explain-key showed no explanation"
if [ -n "$SHOT2" ]; then xwd -silent -id "$found" | convert xwd:- "$SHOT2"; fi
focus "$found"
keys Escape
wait_gone "Key binding documentation" "Escape did not close the explanation"

# apropos finds a command by a part of its name and explains it.
focus "$wid"
keys ctrl+s ctrl+c
type_text "same-file"
keys Return
wait_window "Key binding documentation" "apropos showed no explanation"
echo PASS
