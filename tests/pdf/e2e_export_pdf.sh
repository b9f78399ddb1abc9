#!/bin/sh
# export-to-PDF from the keys: Esc x offers the file's name with ".pdf",
# Return takes it, and the PDF lands beside the file.
. "$(dirname "$0")/../app/e2e_lib.shlib"
start_x
printf 'first line\nsecond line\n' > "$HOME/notes.txt"
start_orvn -n -p -l -r "$HOME/notes.txt"

# The prompt runs its own event loop: the Return waits in the queue for it.
keys Escape x Return
poll '[ -s "$HOME/notes.pdf" ]'
[ -s "$HOME/notes.pdf" ] || fail "no notes.pdf after Esc x and Return: $(ls "$HOME")"
[ "$(head -c 4 "$HOME/notes.pdf")" = "%PDF" ] || fail "notes.pdf is not a PDF"

# Exporting again asks before overwriting: Return takes the offered "Yes".
first=$(cksum < "$HOME/notes.pdf")
type_text "z"
keys Escape x Return Return
poll '[ "$(cksum < "$HOME/notes.pdf")" != "$first" ]'
second=$(cksum < "$HOME/notes.pdf")
[ "$second" != "$first" ] || fail "the PDF was not rewritten after Yes"

# Changed text, then "n": the file stays as it was.
# Changed text, then "n": the file stays as it was. The text saved after
# it shows that the answer was taken.
type_text "q"
keys Escape x Return
type_text "n"
keys Return ctrl+x ctrl+s
wait_content "$HOME/notes.txt" "$(printf 'zqfirst line\nsecond line')" ||
  fail "the text was not saved after the No: $(od -An -c "$HOME/notes.txt" | head -3)"
[ "$(cksum < "$HOME/notes.pdf")" = "$second" ] || fail "the PDF was overwritten after No"

keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"
exit 0
