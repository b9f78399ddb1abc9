#!/bin/sh
# A server that takes no request (stopped here, as one stuck in a long
# command would be) does not hang its clients: each ends within its limit,
# with a non-zero status and a message naming the server. The request the
# client gave up on is not acted on once the server runs again.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
printf 'a\n' > "$HOME/a.txt"
printf 'b\n' > "$HOME/b.txt"
start_orvn -n -p -l -r "$HOME/b.txt"
pid=$opid
# A failure below leaves no stopped editor behind: the cleanup continues and
# ends it.
kill -STOP "$pid"

# Each client alone: the first one's connection is still queued when the
# second comes, and may fill the queue.
for what in open quit; do
  t0=$(date +%s)
  if [ $what = open ]; then
    timeout 30 "$orvn" "$HOME/a.txt" >"$tmp/$what.out" 2>&1
  else
    timeout 30 "$orvn" -q >"$tmp/$what.out" 2>&1
  fi
  status=$?
  took=$(($(date +%s) - t0))
  [ "$status" -ne 0 ] && [ "$status" -ne 124 ] ||
    fail "$what through a stopped server: status $status: $(cat "$tmp/$what.out")"
  [ "$took" -le 15 ] || fail "$what: the client took $took s"
  grep -q "does not answer within" "$tmp/$what.out" || fail "$what: $(cat "$tmp/$what.out")"
done
grep -q "the server (pid $pid) does not answer" "$tmp/open.out" || fail "open: $(cat "$tmp/open.out")"
grep -q "nothing was opened" "$tmp/open.out" || fail "open: $(cat "$tmp/open.out")"

kill -CONT "$pid"
# Running again, it drops the request whose client gave up. A quit request
# that its client sent (it says so) is taken up; one that found the queue
# full was never sent, and is sent now.
if ! grep -q "the request waits unread" "$tmp/quit.out"; then
  grep -q "nothing was sent" "$tmp/quit.out" || fail "quit: $(cat "$tmp/quit.out")"
  timeout 20 "$orvn" -q || fail "-q to the running server failed"
fi
wait_exit 20 || fail "the server did not end"
grep -q "a\.txt" "$HOME/.flstate" && fail "the dropped request was opened: $(cat "$HOME/.flstate")"
grep -q "b\.txt" "$HOME/.flstate" || fail "state file: $(cat "$HOME/.flstate")"
exit 0
