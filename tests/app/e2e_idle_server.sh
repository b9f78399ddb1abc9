#!/bin/sh
# A server with nothing to do sleeps: no wake-up of its own while nothing
# happens, however many files it holds. It still opens what a client asks for
# and still ends at SIGTERM, each at once.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
i=1
set --
while [ $i -le 12 ]; do
  printf 'file %s\nsecond line\n' "$i" >"$HOME/f$i.txt"
  set -- "$@" "$HOME/f$i.txt"
  i=$((i + 1))
done
start_orvn -n -p -l -r "$@"

# Voluntary context switches of every thread of the server.
wakeups() {
  cat /proc/"$opid"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
# Within the deadline, two whole seconds pass without any wake-up (the
# program may finish opening, colouring and checking first). Waking ten times
# a second never gives one.
quiet() {
  before=$(wakeups)
  sleep 2
  [ "$(wakeups)" -le "$before" ]
}
poll quiet 30 || fail "the idle server keeps waking: $(($(wakeups) - before)) wake-ups in 2 s"

printf 'asked for\n' >"$HOME/late.txt"
"$orvn" "$HOME/late.txt" || fail "the client failed"
wait_window 'late.txt' >/dev/null || fail "the sleeping server did not open the client's file: $(windows_shown)"

kill -TERM "$opid"
wait_exit 5
exit 0
