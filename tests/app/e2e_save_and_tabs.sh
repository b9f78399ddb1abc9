#!/bin/sh
# Typing and saving through the keys, a second file opened with completion in
# the prompt line, split panes, switching tabs, and quitting.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
printf 'first line\n' > "$HOME/alpha.txt"
printf 'other file\n' > "$HOME/beta_notes.txt"
start_orvn -n -p -l -r "$HOME/alpha.txt"

type_text "abc"
keys Return Tab
type_text "x"
keys ctrl+x ctrl+s
poll '[ "$(head -n1 "$HOME/alpha.txt")" = "abc" ]'
# Tab indents the line as the mode says (Fundamental has no indentation).
[ "$(head -n1 "$HOME/alpha.txt")" = "abc" ] &&
  sed -n 2p "$HOME/alpha.txt" | grep -Eq '^(	*| *)xfirst line$' &&
  [ "$(wc -l < "$HOME/alpha.txt")" = 2 ] ||
  fail "^X^S did not save what was typed: $(od -An -tx1 "$HOME/alpha.txt" | head -3)"

# ^X^R asks "Find File:"; "b" completes to the only match and confirms.
keys ctrl+x ctrl+r
type_text "b"
poll 'case "$(xdotool getwindowname "$wid")" in *beta_notes.txt) true ;; *) false ;; esac' ||
  fail "the second file is not shown (title '$(xdotool getwindowname "$wid")')"
type_text "x"

# Split, then back to one pane; switch tabs both ways.
keys ctrl+x ctrl+g ctrl+x ctrl+g
keys ctrl+shift+n
poll 'case "$(xdotool getwindowname "$wid")" in *alpha.txt) true ;; *) false ;; esac' ||
  fail "Shift+Ctrl+N did not go to the first tab ($(xdotool getwindowname "$wid"))"
keys ctrl+shift+p
poll 'case "$(xdotool getwindowname "$wid")" in *beta_notes.txt) true ;; *) false ;; esac' ||
  fail "Shift+Ctrl+P did not come back ($(xdotool getwindowname "$wid"))"

# beta_notes.txt is modified: quitting asks; n keeps the editor, which still
# switches tabs, and the edit, which a save then writes.
decline_quit
keys ctrl+shift+n
poll 'case "$(xdotool getwindowname "$wid")" in *alpha.txt) true ;; *) false ;; esac' ||
  fail "the editor does not go on after n ($(xdotool getwindowname "$wid"))"
[ "$(cat "$HOME/beta_notes.txt")" = "other file" ] || fail "declining the question wrote the file"
keys ctrl+shift+p
keys ctrl+x ctrl+s
wait_content "$HOME/beta_notes.txt" "xother file" || fail "the edit was not kept after n: $(cat "$HOME/beta_notes.txt")"
# Return takes the offered "Yes": the editor ends without writing the newer edit.
type_text "y"
quit_through_question
[ "$(cat "$HOME/beta_notes.txt")" = "xother file" ] || fail "the unsaved file changed on disk"
exit 0
