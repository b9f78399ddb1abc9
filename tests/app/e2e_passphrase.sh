#!/bin/sh
# Run as ssh's pass-phrase program, the editor asks in a small window and
# prints the answer on standard output, and nothing else starts. Closed
# without an answer it prints nothing and fails, so that ssh stops asking.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
"$orvn" "Enter passphrase for key '/x/id':" >"$tmp/answer" 2>"$tmp/orvn.log" &
opid=$!
wid=$(wait_window "SSH passphrase")
focus "$wid"
type_text "s3cret words"
keys Return
wait_exit 10 || fail "exit status $?"
[ "$(cat "$tmp/answer")" = "s3cret words" ] || fail "answer was '$(cat "$tmp/answer")'"
[ ! -e "$HOME/.orvnrc" ] || fail "the prompt read or wrote the configuration"

"$orvn" "Enter passphrase for key '/x/id':" >"$tmp/answer" 2>"$tmp/orvn.log" &
opid=$!
wid=$(wait_window "SSH passphrase")
focus "$wid"
keys Escape
wait_exit 10 && fail "closed unanswered, yet exit status 0"
[ -s "$tmp/answer" ] && fail "closed unanswered, yet it printed '$(cat "$tmp/answer")'"
exit 0
