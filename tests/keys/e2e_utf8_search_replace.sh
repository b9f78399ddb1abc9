#!/bin/sh
# In the running program, on UTF-8 files that mix scripts: query-replace,
# its regular-expression form and incremental search match whole
# characters, and each file saves exactly the text asked for.
. "$(dirname "$0")/../app/e2e_lib.shlib"
start_x

# Opens $1 holding the text $2; the keys follow; `saved` checks the file.
open_text() {
  printf '%s\n' "$2" > "$HOME/$1"
  start_orvn -n -p -l -r "$HOME/$1"
  file="$HOME/$1"
}
saved() {
  keys ctrl+x ctrl+s
  wait_content "$file" "$1" || fail "$file: '$(cat "$file")', not '$1'"
  keys ctrl+x ctrl+z
  wait_exit 10 || fail "exit status $?"
}
replace_all() {
  keys Escape "$1"
  type_text "$2"
  keys Return
  type_text "$3"
  keys Return ctrl+r
}

open_text a.txt "é 閑 é"
replace_all percent "é" "e"
saved "e 閑 e"

open_text b.txt "«да» лыжи"
replace_all percent "»" '"'
saved '«да" лыжи'

open_text c.txt "Фа € Фб"
replace_all percent "€" "EUR"
saved "Фа EUR Фб"

open_text d.txt "間 é"
keys ctrl+s
type_text "é"
keys Return Escape 2 ctrl+d
type_text "!"
saved "間 é!"

open_text e.txt "αβγ"
replace_all dollar "." "x"
saved "xxx"

open_text f.txt "жук"
replace_all dollar "ж*" "<&>"
saved "<ж><>у<>к<>"
exit 0
