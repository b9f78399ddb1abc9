#!/bin/sh
# SIGTERM while adjust-paragraph refills a paragraph of many megabytes (a
# text with no empty line): the refill stops at its next step and is taken
# back whole, and the server ends within moments, keeping the modified
# buffer as it was before the command. Before, SIGTERM waited for the
# refill, which takes minutes there, and a shutdown's SIGKILL came first.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
python3 -c '
import sys
line = b"the quick brown fox jumps over the lazy dog; speling mistaks here " * 2 + b"\n"
sys.stdout.buffer.write(line * (20 * 1024 * 1024 // len(line)))
' > big.txt
{ printf 'edit '; cat big.txt; } > "$tmp/before"

start_orvn -n -p -l -r "$HOME/big.txt"
type_text "edit "
wait_logged "edit " || fail "the edit was not handled"
idle=$(editor_cpu)
keys Escape p
# The refill runs once the server has been busy for a second of CPU.
wait_busy_since "$idle" "$(getconf CLK_TCK)" ||
  fail "the refill did not start ($(($(editor_cpu) - idle)) ticks)"
sent=$(date +%s%N)
kill -TERM "$opid"
wait_exit 10 || fail "exit status $?"
echo "ended $((($(date +%s%N) - sent) / 1000000)) ms after SIGTERM"
cmp -s "$HOME/._#big.txt" "$tmp/before" ||
  fail "the backup is not the text before the refill: $(head -c 100 "$HOME/._#big.txt" 2>&1)"
exit 0
