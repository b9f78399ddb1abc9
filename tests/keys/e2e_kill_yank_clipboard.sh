#!/bin/sh
# Killing and yanking lines in the running program, then the buffer through
# the real X clipboard: copy-buffer serves it to another client, and paste
# inserts the primary selection that another client owns.
. "$(dirname "$0")/../app/e2e_lib.shlib"
python3 -c 'import tkinter' 2>/dev/null || { echo "SKIP: needs python3 with tkinter"; exit 0; }
start_x
printf 'abc\ndef\n' > "$HOME/t.txt"
start_orvn -n -p -l -r "$HOME/t.txt"

# Reads a selection of the display through a Tk client.
selection() {
  python3 -c 'import sys, tkinter as tk
r = tk.Tk(); r.withdraw()
sys.stdout.write(r.selection_get(selection=sys.argv[1]))' "$1" 2>/dev/null
}

# Waits until the clipboard holds $1: the program takes the clipboard when
# it reaches copy-buffer among the keys typed.
clipboard_is() {
  want=$1
  poll '[ "$(selection CLIPBOARD)" = "$want" ]'
}

keys ctrl+k ctrl+k       # "abc" and its newline, one kill
keys ctrl+n ctrl+y       # below "def"
keys ctrl+shift+c        # copy-buffer
clipboard_is "$(printf 'def\nabc')" || fail "clipboard after kill and yank: '$(selection CLIPBOARD)'"

keys ctrl+minus         # undo the yank
keys ctrl+shift+c
clipboard_is "def" || fail "clipboard after undo: '$(selection CLIPBOARD)'"

# Another client owns the primary selection; paste asks it.
python3 -c 'import sys, tkinter as tk
r = tk.Tk(); r.withdraw()
r.selection_handle(lambda off, n: "pasted"[int(off):int(off) + int(n)], selection="PRIMARY")
r.selection_own(selection="PRIMARY")
sys.stdout.write("ready\n"); sys.stdout.flush()
r.after(50000, r.destroy); r.mainloop()' > "$tmp/owner" &
owner=$!
also_end="$also_end $owner"
poll 'grep -q ready "$tmp/owner" 2>/dev/null' || fail "the selection owner did not start"
focus "$wid"
keys ctrl+shift+v        # paste
# The pasted text comes from the owner when it answers; copy-buffer again
# until the buffer holds it.
want=$(printf 'def\npasted')
poll 'keys ctrl+shift+c; [ "$(selection CLIPBOARD)" = "$want" ]' ||
  fail "clipboard after paste: '$(selection CLIPBOARD)'"
kill "$owner"

# The buffer is modified: n keeps the editor and the text with its history
# (undoing the paste gives back the text before it); the offered Yes then
# quits without writing the file.
decline_quit
keys ctrl+minus ctrl+shift+c
clipboard_is "def" || fail "the text after declining the quit and undoing: '$(selection CLIPBOARD)'"
quit_through_question
[ "$(cat "$HOME/t.txt")" = "$(printf 'abc\ndef')" ] || fail "quitting wrote the file: $(cat "$HOME/t.txt")"
exit 0
