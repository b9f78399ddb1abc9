#!/bin/sh
# Spelling out of the box: with the dictionaries that make run installs, an
# English file opens with its misspellings underlined before any key, and a
# word typed in it gets no French apostrophe.
. "$(dirname "$0")/e2e_lib.shlib"
# Built once per build folder (the program's) and copied.
"$(dirname "$0")/../../cmake/cached_dictionaries.sh" "$HOME/.orvn/dict" "$(dirname "$orvn")" ||
  fail "install-dictionaries failed (the word-list packages of the Makefile)"
start_x
printf 'Dear friend,\n\nThank you for the thorough report. The figures were recieved on time and\nthe commitee will meet on Monday to dicsuss them.\n' > "$HOME/letter.txt"
start_orvn -n -p -l -r "$HOME/letter.txt"

# Pixels in the misspelling colour (#ff0000 in the built-in configuration).
underline_pixels() {
  xwd -silent -id "$wid" | convert xwd:- -fill black +opaque '#FF0000' -fill white -opaque '#FF0000' \
    -format '%[fx:int(mean*w*h+0.5)]' info:-
}
poll '[ "$(underline_pixels)" -gt 60 ]' || fail "no misspelling underlined ($(underline_pixels) red pixels)"

type_text "Mor "
keys ctrl+x ctrl+s
poll '[ "$(head -n1 "$HOME/letter.txt")" = "Mor Dear friend," ]' ||
  fail "typing 'Mor ' gave '$(head -n1 "$HOME/letter.txt")'"
keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"
exit 0
