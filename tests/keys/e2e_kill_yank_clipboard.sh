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
sys.stdout.write(r.selection_get(selection=sys.argv[1]))' "$1"
}

keys ctrl+k ctrl+k       # "abc" and its newline, one kill
keys ctrl+n ctrl+y       # below "def"
keys ctrl+shift+c        # copy-buffer
got=$(selection CLIPBOARD) || fail "no clipboard"
[ "$got" = "$(printf 'def\nabc')" ] || fail "clipboard after kill and yank: '$got'"

keys ctrl+minus         # undo the yank
keys ctrl+shift+c
got=$(selection CLIPBOARD) || fail "no clipboard"
[ "$got" = "def" ] || fail "clipboard after undo: '$got'"

# Another client owns the primary selection; paste asks it.
python3 -c 'import sys, tkinter as tk
r = tk.Tk(); r.withdraw()
r.selection_handle(lambda off, n: "pasted"[int(off):int(off) + int(n)], selection="PRIMARY")
r.selection_own(selection="PRIMARY")
sys.stdout.write("ready\n"); sys.stdout.flush()
r.after(4000, r.destroy); r.mainloop()' > "$tmp/owner" &
i=0
while ! grep -q ready "$tmp/owner" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
xdotool windowfocus --sync "$wid" 2>/dev/null
keys ctrl+shift+v        # paste
sleep 0.3
keys ctrl+shift+c
got=$(selection CLIPBOARD) || fail "no clipboard"
[ "$got" = "$(printf 'def\npasted')" ] || fail "clipboard after paste: '$got'"

keys ctrl+x ctrl+z
sleep 0.3
keys Return
wait_exit 10 || fail "exit status $?"
exit 0
