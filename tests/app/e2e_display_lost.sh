#!/bin/sh
# The display goes away under an editor with unsaved edits (an X server that
# crashed, a dropped ssh -X or VNC link): the edits are kept as at SIGTERM,
# and a start on another display brings them back.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
main_display=$DISPLAY

# A second X server of the test's own, to be killed.
start_doomed_x

printf 'kept\n' > "$HOME/a.txt"
start_orvn -n -p -l -r "$HOME/a.txt"
type_text "lost? "
keys Escape y
type_text "draft"
wait_edited || fail "the edit was not handled"
keys ctrl+shift+n
wait_title '*/a.txt' || fail "Shift+Ctrl+N did not show a.txt"

kill_doomed_x
wait_exit 20 && fail "losing the display ended the editor with status 0"
grep -q 'display is gone' "$tmp/orvn.log" || fail "no word of the lost display on standard error"

[ "$(cat "$HOME/a.txt")" = "kept" ] || fail "the file itself was written"
grep -q '^lost? kept$' "$HOME/._#a.txt" || fail "no backup of a.txt: $(ls -a "$HOME")"
[ "$(cat "$HOME/.orvn-backup/._#0")" = "draft" ] || fail "no backup of the untitled buffer"
grep -q "^filename = '$HOME/._#a.txt'\$" "$HOME/.flstate" || fail "state file: $(cat "$HOME/.flstate")"
ls -a "$HOME" | grep -qE '^\.orvn-5' && fail "the socket file is left behind"

# Another display: the windows come back with their edits.
export DISPLAY=$main_display
trap cleanup EXIT
"$orvn" -n -p -l >"$tmp/orvn.log" 2>&1 &
opid=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --name 'a\.txt$' 2>/dev/null | head -n1)
[ -n "$wid" ] || fail "a.txt did not come back; windows: $(windows_shown)"
focus "$wid"
keys ctrl+x ctrl+s
wait_content "$HOME/a.txt" "lost? kept" || fail "the restored edit did not reach the file: $(cat "$HOME/a.txt")"
exit 0
