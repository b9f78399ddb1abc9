#!/bin/sh
# A file of many short lines inserted three times into a buffer holding
# text, with memory short: two insertions fit, the third would make a text
# whose store, with the line index of all its lines (those already there
# too), cannot be had. It is refused with a message, the text as it was, and
# the editor goes on; saving writes the text with the two insertions.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
printf 'kept\n' > "$HOME/other.txt"
yes x | head -n 700000 > "$HOME/part.txt"

# The sanitizer build's allocator refuses blocks above a size, which puts
# the shortage exactly between the second insertion and the third; a limit on
# the whole address space (ulimit -v) cannot, as it depends on the libraries.
ldd "$orvn" 2>/dev/null | grep -q libasan || { echo "SKIP: needs the sanitizer build"; exit 0; }
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=16"

start_orvn -n -p -l -r "$HOME/other.txt"
type_text "edited "
wait_edited || fail "the edit was not handled"

# ^X^I asks the name in the editor's folder, HOME; "p" completes to the only
# match and confirms.
insert_part() {
  keys ctrl+x ctrl+i
  wait_question || fail "insert-file asked no name"
  type_text "p"
  poll '! question_shown' 30 || fail "the question stayed open after the name"
}
insert_part
insert_part
insert_part
kill -0 "$opid" 2>/dev/null || fail "the editor ended inserting a file it had no memory for"
{ printf 'edited '; cat "$HOME/part.txt" "$HOME/part.txt"; printf 'kept\n'; } > "$tmp/expected.txt"
keys ctrl+x ctrl+s
poll 'cmp -s "$HOME/other.txt" "$tmp/expected.txt"' 30 ||
  fail "the file is not the text with two insertions: $(head -c 40 "$HOME/other.txt"), $(wc -c <"$HOME/other.txt") bytes"
kill -TERM "$opid"
wait_exit 20
exit 0
