#!/bin/sh
# SIGTERM while the start asks the key of an enciphered file named on the
# command line: the server ends within moments, asking nothing more, and
# the edits it restored from the last session are kept again. Before, the
# signal was not acted on until the question was answered.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
printf 'kept\n' > "$HOME/a.txt"
# An enciphered file's header and bytes that no key is known for.
printf '\244\177\261\107enciphered-bytes-0123456789abcdef' > "$HOME/secret"

start_orvn -n -p -l -r "$HOME/a.txt"
type_text "new "
wait_edited || fail "the edit was not handled"
kill -TERM "$opid"
wait_exit 20 || fail "first SIGTERM: exit status $?"
[ "$(cat "$HOME/._#a.txt")" = "new kept" ] || fail "no backup: $(ls -a "$HOME")"

# The next start restores a.txt and asks the key of the file named.
"$orvn" -n -p -l "$HOME/secret" >"$tmp/orvn.log" 2>&1 &
opid=$!
wid=""
poll 'for w in $(xdotool search --onlyvisible --class orvn 2>/dev/null); do wid=$w; question_shown && break; wid=""; done; [ -n "$wid" ]' 30 ||
  fail "no key question: $(windows_shown)"
kill -TERM "$opid"
wait_exit 10 || fail "SIGTERM at the key question: exit status $?"
[ "$(cat "$HOME/._#a.txt")" = "new kept" ] || fail "the restored edit was lost: $(ls -a "$HOME")"
grep -q "^filename = '$HOME/._#a.txt'\$" "$HOME/.flstate" || fail "state file: $(cat "$HOME/.flstate")"
[ "$(head -c 4 "$HOME/secret" | od -An -tx1 | tr -d ' ')" = a47fb147 ] || fail "the enciphered file was written"
exit 0
