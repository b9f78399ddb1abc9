#!/bin/sh
# A burst of clients at once, as a file manager sends them, each opening
# files in tabs (some files named by several clients): every client is
# answered, the windows of the new files are all there and alive, and the
# sanitizer build reports nothing.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
start_orvn -n -p -l -r

n=24
i=0
while [ $i -lt $n ]; do
  printf 'file %d\n' $i > "$HOME/f$i.txt"
  i=$((i + 1))
done
pids=""
i=0
while [ $i -lt $n ]; do
  # Each its own file and a shared one: the shared file's later tabs find it
  # already open elsewhere and close themselves.
  "$orvn" "$HOME/f$i.txt" "$HOME/f$(( (i + 1) % n )).txt" "$HOME/f0.txt" &
  pids="$pids $!"
  i=$((i + 1))
done
wait_clients "$pids"
kill -0 "$opid" 2>/dev/null || fail "the server died"
grep -q "AddressSanitizer\|runtime error" "$tmp/orvn.log" && fail "sanitizer report"
# Every file is open somewhere (the state file lists every tab), and every
# window still answers X.
k=0
while [ $k -lt $n ]; do
  poll "grep -q \"^filename = '$HOME/f$k.txt'\" '$HOME/.flstate'" ||
    fail "f$k.txt is not open: $(cat "$HOME/.flstate")"
  k=$((k + 1))
done
for w in $(xdotool search --onlyvisible --class orvn); do
  xdotool getwindowname "$w" >/dev/null 2>&1 || fail "window $w is gone"
done
# The server still serves.
printf 'last\n' > "$HOME/last.txt"
"$orvn" "$HOME/last.txt" || fail "the server stopped answering"
wait_window "last.txt" >/dev/null
kill -TERM "$opid"
wait_exit 30
grep -q "AddressSanitizer\|runtime error" "$tmp/orvn.log" && fail "sanitizer report"
exit 0
