#!/bin/sh
# Letters typed beside letters of other scripts in a UTF-8 file with
# spelling on, each after a search: the check that runs when the search's
# highlight goes changes no character, and the file saves as typed. Before,
# "b" typed before 本 made the check read 本's first byte as the Latin-1 æ
# and write the "a" of "ba" over it; before 국, the "e" of "be" over ê.
. "$(dirname "$0")/e2e_lib.shlib"
"$(dirname "$0")/../../cmake/cached_dictionaries.sh" "$HOME/.orvn/dict" "$(dirname "$orvn")" ||
  fail "install-dictionaries failed (the word-list packages of the Makefile)"
start_x
export LANG=C.UTF-8

printf 'The report x日本語y was fine. Привет мир and Straße wurde gebaut.\nA 한국어 text.\n' >"$HOME/mixed.txt"
start_orvn -n -p -l -r "$HOME/mixed.txt"

# Searches for $1, types $2, moves one character on and types $3: the
# search's highlight goes at that move.
after_search() {
  keys ctrl+s ctrl+s
  wait_question || fail "the search for $1 asked nothing"
  keys ctrl+a ctrl+k
  type_text "$1"
  keys Return
  poll '! question_shown' || fail "the search for $1 stayed open"
  type_text "$2"
  keys ctrl+f
  type_text "$3"
}
after_search "日" "b" "c"
after_search "한" "b" "c"
keys ctrl+x ctrl+s
want=$(printf 'The report x日b本c語y was fine. Привет мир and Straße wurde gebaut.\nA 한b국c어 text.')
wait_content "$HOME/mixed.txt" "$want" || fail "saved: $(cat "$HOME/mixed.txt")"
keys ctrl+x ctrl+z
wait_exit 10 || fail "exit status $?"
exit 0
