#!/bin/sh
# Saves that must not damage the file they write over, through the keys:
# an enciphered file read without its key (at start-up, or the key question
# cancelled) or with a wrong key takes no typing and is not written over;
# a file with two names shows the save under both; a save through a link
# whose file was deleted makes the file again and keeps the link; a link put
# at the name, to a file with the same time, is asked about; a folder that
# refuses new entries (immutable) still lets its writable file be saved.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
immutable=""
trap '[ -n "$immutable" ] && chattr -i "$immutable" 2>/dev/null; cleanup' EXIT

# Bytes of file $1, as hex.
bytes() { od -An -tx1 -v "$1" | tr -d ' \n'; }

# The editor quits; with a modified buffer it would ask, and this fails.
quit_unmodified() {
  keys ctrl+x ctrl+z
  wait_exit 20 || fail "$1: the editor did not quit unasked (a buffer was modified?), status $?"
}

# A file enciphered by the editor itself with the key k3y. The format has
# no check of the key: what a wrong key deciphers is caught only when it
# reads as no text, which a few bytes of garbage may do by chance, and a
# few hundred never.
i=0
while [ $i -lt 12 ]; do
  printf 'line %d of a text long enough that garbage never passes for it\n' $i
  i=$((i + 1))
done > secret.txt
start_orvn -n -p -l -r "$HOME/secret.txt"
type_text "the secret text"
keys Return Escape ctrl+e Escape ctrl+e
keys ctrl+x ctrl+s
wait_question || fail "saving a Crypted buffer asked no key"
type_text "k3y"
keys Return
poll '[ "$(head -c 4 secret.txt 2>/dev/null | od -An -tx1 | tr -d " ")" = "a47fb147" ]' ||
  fail "the file was not enciphered: $(bytes secret.txt | head -c 40)"
quit_unmodified "after enciphering"
cp secret.txt secret.orig

# Named at start-up with a wrong key; loaded with ^X^F, the key question
# cancelled or a wrong key given. Typing and ^X^S change nothing.
printf 'other\n' > other.txt
for how in "start-up wr0ng" "load cancel" "load wr0ng"; do
  set -- $how
  if [ "$1" = start-up ]; then
    start_orvn -n -p -l -r "$HOME/secret.txt"
  else
    start_orvn -n -p -l -r "$HOME/other.txt"
    keys ctrl+x ctrl+f
    wait_question || fail "no file question"
    # The question offers the file's folder; the only name that begins so
    # completes and is taken at once.
    type_text "secret.t"
  fi
  wait_question || fail "$how: no key question"
  if [ "$2" = cancel ]; then
    # One ^G answers the whole load: the mode's choice asks the key first,
    # and the load does not ask it again.
    keys ctrl+g
  else
    type_text "$2" && keys Return
  fi
  poll '! question_shown' || fail "$how: the key question stayed open"
  # The load is over once the buffer shows read-only (the mark turns blue).
  poll '[ "$(modified_mark)" = blue ]' || fail "$how: secret.txt not shown read-only (mark $(modified_mark))"
  wait_title '*secret.txt' || fail "$how: secret.txt not shown: $(xdotool getwindowname "$wid")"
  # The load is over: a question open now was asked again.
  ! question_shown || fail "$how: the key was asked again after it was answered"
  type_text "C"
  keys ctrl+x ctrl+s
  quit_unmodified "$how"
  [ "$(bytes secret.txt)" = "$(bytes secret.orig)" ] || fail "$how: the enciphered file was written over: $(bytes secret.orig) became $(bytes secret.txt)"
done

# Two names of one file.
printf 'both\n' > a.txt
ln a.txt b.txt
start_orvn -n -p -l -r "$HOME/a.txt"
type_text "X"
keys ctrl+x ctrl+s
wait_content b.txt "Xboth" || fail "the other name shows '$(cat b.txt)'"
[ "$(stat -c %i a.txt)" = "$(stat -c %i b.txt)" ] || fail "the names are two files now"
quit_unmodified "two names"

# A link whose file is deleted while it is open: asked, then made again.
printf 'linked\n' > real.txt
ln -s real.txt link.txt
start_orvn -n -p -l -r "$HOME/link.txt"
type_text "Y"
rm real.txt
keys ctrl+x ctrl+s
wait_question || fail "the deleted file was not asked about"
keys Return
wait_content real.txt "Ylinked" || fail "the file was not made again: $(ls -l)"
[ -L link.txt ] || fail "the link was replaced: $(ls -l link.txt)"
quit_unmodified "deleted link target"

# A link to another file with the very same time put at the name.
printf 'mine\n' > mine.txt
printf 'theirs\n' > theirs.txt
touch -d '2020-01-01 00:00:00' mine.txt theirs.txt
start_orvn -n -p -l -r "$HOME/mine.txt"
type_text "Z"
rm mine.txt
ln -s theirs.txt mine.txt
keys ctrl+x ctrl+s
wait_question || fail "the swapped file was written over unasked: $(cat theirs.txt)"
keys n Return
poll '! question_shown' || fail "the question stayed open"
[ "$(cat theirs.txt)" = "theirs" ] || fail "the other file was written: $(cat theirs.txt)"
kill -TERM "$opid"
wait_exit 20

# A folder that takes no new entry (immutable): the writable file is saved.
mkdir fixed
printf 'fixed\n' > fixed/f.txt
if chattr +i fixed 2>/dev/null && ! touch fixed/probe 2>/dev/null; then
  immutable="$HOME/fixed"
  start_orvn -n -p -l -r "$HOME/fixed/f.txt"
  type_text "W"
  keys ctrl+x ctrl+s
  wait_content fixed/f.txt "Wfixed" || fail "not saved in the immutable folder: $(cat fixed/f.txt); $(cat "$tmp/orvn.log")"
  quit_unmodified "immutable folder"
  chattr -i fixed
  immutable=""
  [ "$(ls -A fixed)" = "f.txt" ] || fail "left in the folder: $(ls -A fixed)"
else
  chattr -i fixed 2>/dev/null
  echo "no immutable folder can be made here: that part is skipped"
fi
exit 0
