#!/bin/sh
# Esc Esc opens the manual in its own window, a search there reports its
# hits, ^G and Escape hide it; explain-key and apropos show a command's help.
. "$(dirname "$0")/../app/e2e_lib.shlib"

# Waits for a visible window of that title (its id in $found), or fails
# with the message $2.
await_window() {
  found=$(timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1)
  [ -n "$found" ] || fail "$2"
}

# Waits until no window of that title is visible, or fails with $2.
await_gone() {
  wait_gone "$1" || fail "$2"
}

start_x
printf 'hello\n' >"$HOME/a.txt"
start_orvn "$HOME/a.txt"

keys Escape Escape
await_window "Orvane Documentation" "the help window did not open"
focus "$found"
if [ -n "$SHOT0" ]; then xwd -silent -id "$found" | convert xwd:- "$SHOT0"; fi
type_text "Keyboard commands"
keys Return
# A picture for a person to look at (SHOT=file.png), after the window drew.
if [ -n "$SHOT" ]; then sleep 0.3; xwd -silent -id "$found" | convert xwd:- "$SHOT"; fi
keys ctrl+g
await_gone "Orvane Documentation" "^G did not close the help window"

focus "$wid"
keys Escape Escape
await_window "Orvane Documentation" "the help window did not open again"
focus "$found"
keys Escape
await_gone "Orvane Documentation" "Escape did not close the help window"

# Esc ? then ^X^F explains load-file in the explanation window.
focus "$wid"
keys Escape question ctrl+x ctrl+f
await_window "Key binding documentation" "explain-key showed no explanation"
if [ -n "$SHOT2" ]; then xwd -silent -id "$found" | convert xwd:- "$SHOT2"; fi
focus "$found"
keys Escape
await_gone "Key binding documentation" "Escape did not close the explanation"

# apropos finds a command by a part of its name and explains it.
focus "$wid"
keys ctrl+s ctrl+c
type_text "same-file"
keys Return
await_window "Key binding documentation" "apropos showed no explanation"
echo PASS
