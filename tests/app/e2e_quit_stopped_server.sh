#!/bin/sh
# orvn -q to a server that never reads the request (stopped here, as one
# stuck would be) says so and fails within its limit: the caller must not
# take the server for gone. Then, running again, the server takes the
# request up and ends.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
printf 'b\n' > "$HOME/b.txt"
start_orvn -n -p -l -r "$HOME/b.txt"
pid=$opid
# A failure below leaves no stopped editor behind: the cleanup continues and
# ends it.
kill -STOP "$pid"
t0=$(date +%s)
timeout 30 "$orvn" -q >"$tmp/quit.out" 2>&1
status=$?
took=$(($(date +%s) - t0))
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "-q to a stopped server: status $status: $(cat "$tmp/quit.out")"
[ "$took" -le 15 ] || fail "-q took $took s"
grep -q "the server (pid $pid) does not answer within .*; the request waits unread" "$tmp/quit.out" ||
  fail "-q said: $(cat "$tmp/quit.out")"
kill -0 "$pid" 2>/dev/null || fail "the server is gone"
# The request sent waits in the server's queue: running again, the server
# takes it up by itself.
kill -CONT "$pid"
wait_exit 20 || fail "the server did not end on the request that waited"
exit 0
