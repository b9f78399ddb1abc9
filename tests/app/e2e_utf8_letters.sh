#!/bin/sh
# Letters beyond Latin-1 in a real window: the case commands and overwriting
# change whole characters of a UTF-8 file, and a new file typed in a UTF-8
# locale is saved as UTF-8. Each saved file is exactly the text asked for.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
export LANG=C.UTF-8

printf 'Привет αβγ\nαβγ\nαβγ\nПривет мир\nΟΔΟΣ 中文 😀x 🚀y élan\n' >"$HOME/letters.txt"
start_orvn -n -p -l -r "$HOME/letters.txt"
keys Escape l Escape l                                # line 1: lower case, two words
keys ctrl+n ctrl+a Escape c                           # line 2: capitalised
keys ctrl+n ctrl+a Escape ctrl+r x Right y ctrl+a     # line 3: x over α, y over γ ...
type_text "ж"                                         # ... and ж over x
keys Escape ctrl+r
keys ctrl+n ctrl+a Escape semicolon                   # line 4: word-replace
type_text "abc"
keys Escape semicolon
keys ctrl+n ctrl+a Escape u Escape u Escape u Escape u Escape u ctrl+a Escape l  # line 5
keys ctrl+x ctrl+s
want="$(printf 'привет αβγ\nΑβγ\nжβy\nabcвет мир\nοδος 中文 😀X 🚀Y ÉLAN')"
wait_content "$HOME/letters.txt" "$want" ||
  fail "saved: $(od -c "$HOME/letters.txt" | head -20)"
keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"

# Opens file $1, types $2 at its start, saves and quits: the file must hold
# exactly $3.
type_and_save() {
  start_orvn -n -p -l -r "$1"
  type_text "$2"
  keys ctrl+x ctrl+s
  wait_content "$1" "$3" || fail "$1 saved as: $(od -c "$1" | head -5)"
  keys ctrl+x ctrl+z
  wait_exit 10 || fail "exit status $?"
}

# A file of plain ASCII in a UTF-8 locale: what is typed into it is saved in
# UTF-8, never as bytes of two character sets.
printf 'plain\n' >"$HOME/plain.txt"
type_and_save "$HOME/plain.txt" "é ж € 😀 " "é ж € 😀 plain"

# A new file in a UTF-8 locale.
type_and_save "$HOME/new.txt" "Noël Ωμέγα" "Noël Ωμέγα"
exit 0
