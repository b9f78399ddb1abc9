#!/bin/sh
# SIGTERM while a diff window compares two large files that differ
# throughout: the comparison stops at its next step (what is left shows as
# plainly different) and the server ends within moments, keeping the
# modified buffer of another window. Before, SIGTERM waited for the whole
# comparison, many seconds, and a shutdown's SIGKILL came first.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
# No line of one is a line of the other: every step of the search is a
# difference.
awk 'BEGIN { for (i = 0; i < 400000; i++) printf "left %d %d\n", i, (i * 7919) % 100003 }' > left.txt
awk 'BEGIN { for (i = 0; i < 400000; i++) printf "right %d %d\n", i, (i * 104729) % 100019 }' > right.txt
printf 'kept\n' > a.txt

start_orvn -n -p -l -r "$HOME/a.txt"
type_text "edit "
wait_logged "edit " || fail "the edit was not handled"
idle=$(editor_cpu)
"$orvn" -D left.txt right.txt >"$tmp/client.log" 2>&1 &
client=$!
also_end="$also_end $client"
# The comparison runs once the server has been busy for a second of CPU.
wait_busy_since "$idle" "$(getconf CLK_TCK)" ||
  fail "the diff did not start ($(($(editor_cpu) - idle)) ticks)"
sent=$(date +%s%N)
kill -TERM "$opid"
wait_exit 10 || fail "exit status $?"
echo "ended $((($(date +%s%N) - sent) / 1000000)) ms after SIGTERM"
[ "$(cat "$HOME/._#a.txt")" = "edit kept" ] || fail "the edit was not kept: $(ls -a "$HOME")"
wait_pid "$client" >/dev/null
exit 0
