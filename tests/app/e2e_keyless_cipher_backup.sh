#!/bin/sh
# A buffer set to be enciphered before any key was given ("Crypted") holds
# up no ending: at SIGTERM and when the display goes, nothing is asked, the
# process ends, and its edits are kept plain in the private backup folder
# (0600), never beside the file. The next start says where they are, brings
# them back, and the next save asks for the key and enciphers the file.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
main_display=$DISPLAY
cd "$HOME" || fail "no HOME"
bk="$HOME/.orvn-backup"

# Types an edit into a.txt and sets it to be enciphered.
edit_crypted() {
  start_orvn -n -p -l "$HOME/a.txt"
  type_text "$1 "
  keys Escape ctrl+e Escape ctrl+e
  wait_edited || fail "the edit was not handled"
}

# The edit comes back in a new start; Ctrl+X Ctrl+S asks for a key and
# writes the file enciphered.
restore_and_save() {
  "$orvn" -n -p -l >"$tmp/orvn.log" 2>&1 &
  opid=$!
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name 'a\.txt$' 2>/dev/null | head -n1)
  [ -n "$wid" ] || fail "a.txt did not come back; windows: $(windows_shown)"
  focus "$wid"
  grep -q "Unsaved edits of $HOME/a.txt restored from $bk/" "$tmp/orvn.log" ||
    fail "the start did not say where the edits were: $(cat "$tmp/orvn.log")"
  keys ctrl+x ctrl+s
  wait_question || fail "saving asked no key"
  type_text "secret"
  keys Return
  poll '[ "$(head -c 3 "$HOME/a.txt" | od -An -tx1 | tr -d " ")" = "a47fb1" ] ||
        [ "$(head -c 3 "$HOME/a.txt" | od -An -tx1 | tr -d " ")" = "a37fb2" ]' ||
    fail "the file was not enciphered: $(od -c "$HOME/a.txt" | head -2)"
  grep -q "$1" "$HOME/a.txt" && fail "the edit reached the file in plain"
  kill -TERM "$opid"
  wait_exit 20
}

check_backup() {
  [ "$(cat "$HOME/a.txt")" = "kept" ] || fail "the file itself was written"
  ls -a "$HOME" | grep -q '^\._#' && fail "a plain copy was left beside the file: $(ls -a "$HOME")"
  copy=$(grep -l "^$1 kept\$" "$bk"/._#a.txt* 2>/dev/null | head -n1)
  [ -n "$copy" ] || fail "no copy in the private folder: $(ls -a "$bk" 2>&1)"
  [ "$(stat -c %a "$copy")" = 600 ] || fail "$copy is $(stat -c %a "$copy")"
  grep -q "^filename = '$copy'\$" "$HOME/.flstate" || fail "state file: $(cat "$HOME/.flstate")"
}

# SIGTERM.
printf 'kept\n' > "$HOME/a.txt"
edit_crypted "first"
kill -TERM "$opid"
wait_exit 10 || fail "SIGTERM: exit status $?"
check_backup "first"
restore_and_save "first"

# The display goes away.
rm -rf "$bk" "$HOME/.flstate"
printf 'kept\n' > "$HOME/a.txt"
start_doomed_x
edit_crypted "second"
kill_doomed_x
wait_exit 10 && fail "losing the display ended the editor with status 0"
check_backup "second"
export DISPLAY=$main_display
restore_and_save "second"
exit 0
