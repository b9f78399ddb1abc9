#!/bin/sh
# A server short of memory is asked to open a file it cannot hold, one
# whose start it can show before the whole load fails, and a small gzip file
# that inflates past what is left: it refuses them all, goes on running, and
# saves the edit of the buffer it had. It used to abort and lose every
# unsaved edit, and to keep the start shown as if it were the whole file.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
printf 'kept\n' > "$HOME/other.txt"
truncate -s 1200M "$HOME/huge.txt"
seq 1 60000 | sed 's/$/ a line of the start/' > "$HOME/text-start.txt"
truncate -s 1200M "$HOME/text-start.txt"
head -c 200M /dev/zero | gzip -1 > "$HOME/bomb.txt.gz"

# A sanitizer build cannot start under ulimit -v (its shadow memory alone
# passes any limit): its allocator refuses the same large blocks instead.
if ldd "$orvn" 2>/dev/null | grep -q libasan; then
  export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=64"
else
  ulimit -S -v 1000000
fi

start_orvn -n -p -l -r "$HOME/other.txt"
type_text "edited "
wait_edited || fail "the edit was not handled"

for f in huge.txt text-start.txt bomb.txt.gz; do
  timeout 20 "$orvn" "$HOME/$f" >"$tmp/client.log" 2>&1
  # The refusal leaves no window showing the file (a start shown while the
  # rest was read goes once the load has failed; the client's answer comes
  # before the load).
  wait_gone "$f" 20 || fail "a window shows $f"
  kill -0 "$opid" 2>/dev/null || fail "the server ended on $f"
done

# The refused request left an empty window of its own over the first one,
# which holds the keyboard: a click gives it back to the edited window.
xdotool windowraise "$wid"
focus "$wid"
xdotool mousemove --window "$wid" 200 200 click 1
keys ctrl+x ctrl+s
wait_content "$HOME/other.txt" "edited kept" || fail "the edit was not saved: $(cat "$HOME/other.txt")"
kill -TERM "$opid"
wait_exit 20
exit 0
