#!/bin/sh
# export-to-PDF from the keys: Esc x offers the file's name with ".pdf",
# Return takes it, and the PDF lands beside the file.
. "$(dirname "$0")/../app/e2e_lib.shlib"
start_x
printf 'first line\nsecond line\n' > "$HOME/notes.txt"
start_orvn -n -p -l -r "$HOME/notes.txt"

keys Escape x
sleep 0.3
keys Return
i=0
while [ ! -s "$HOME/notes.pdf" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
[ -s "$HOME/notes.pdf" ] || fail "no notes.pdf after Esc x and Return: $(ls "$HOME")"
[ "$(head -c 4 "$HOME/notes.pdf")" = "%PDF" ] || fail "notes.pdf is not a PDF"

# Exporting again asks before overwriting: Return takes the offered "Yes".
first=$(cksum < "$HOME/notes.pdf")
type_text "z"
keys Escape x
sleep 0.3
keys Return
sleep 0.3
keys Return
i=0
while [ "$(cksum < "$HOME/notes.pdf")" = "$first" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
second=$(cksum < "$HOME/notes.pdf")
[ "$second" != "$first" ] || fail "the PDF was not rewritten after Yes"

# Changed text, then "n": the file stays as it was.
type_text "q"
keys Escape x
sleep 0.3
keys Return
sleep 0.3
type_text "n"
keys Return
sleep 0.5
[ "$(cksum < "$HOME/notes.pdf")" = "$second" ] || fail "the PDF was overwritten after No"

keys ctrl+x ctrl+z
sleep 0.3
keys Return
wait_exit 10 || fail "exit status $?"
exit 0
