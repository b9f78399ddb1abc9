#!/bin/sh
# Runs a command on an X display of its own: a fresh Xvfb that no other test
# shares, so tests run in parallel without typing into each other's windows,
# taking each other's focus or selections. The server ends with the command.
#
#   cmake/private_x.sh COMMAND [ARG...]
#
# ctest runs every test through it; the end-to-end scripts re-run themselves
# through it when started by hand.
#
# Every step around the command is bounded, and one that is slow says so on
# standard error, so that a test that runs out of time shows where the time
# went: starting the server, the command itself (its processes and their
# stacks are shown before ctest's limit), or ending the server.
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }

# Seconds before ctest's limit (60 s) at which a command still running is
# shown with its processes and stacks.
HANG_REPORT_AFTER=${ORVN_HANG_REPORT_AFTER:-50}

# A sanitizer build looks for leaks at every exit; the system libraries'
# own are set aside (ctest sets the same; a hand run gets it here).
if [ -z "$LSAN_OPTIONS" ]; then
  LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan_suppressions.txt:print_suppressions=0"
  export LSAN_OPTIONS
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/orvn-x-XXXXXX") || exit 1
now_ms() { echo $(($(date +%s%N) / 1000000)); }
started=$(now_ms)

# -displayfd: the server picks a free display itself and writes its number
# once it accepts connections; -noreset: it stays up between clients. No test
# draws with OpenGL, and loading GLX's renderer doubles the start-up. -r: no
# key repeats; on a loaded machine xdotool may hold a key down past the
# repeat delay, and the program would get keys the test never typed.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -extension GLX -r \
  >"$dir/log" 2>&1 3>"$dir/display" &
xpid=$!

# True while the server runs. `kill -0` would also be true of a server that
# has ended but not been waited for.
x_runs() {
  state=$(sed 's/.*) //' "/proc/$xpid/stat" 2>/dev/null | cut -c1)
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# Ends the server: TERM, again every half second, then KILL after 5 s. The
# server checks for a TERM just before it sleeps in epoll_wait, so one that
# lands between the check and the sleep waits out its 10-minute timer.
stop_x() {
  t0=$(now_ms)
  kill "$xpid" 2>/dev/null
  n=0
  while x_runs; do
    n=$((n + 1))
    [ $((n % 50)) -ne 0 ] || kill "$xpid" 2>/dev/null
    if [ $(($(now_ms) - t0)) -ge 5000 ]; then
      echo "private_x: Xvfb did not end within 5 s of TERM; killed. Its log:" >&2
      cat "$dir/log" >&2
      kill -9 "$xpid" 2>/dev/null
      break
    fi
    sleep 0.01
  done
  wait "$xpid" 2>/dev/null
  rm -rf "$dir"
}
trap 'stop_x; exit 129' HUP
trap 'stop_x; exit 130' INT
trap 'stop_x; exit 143' TERM

# Up to 20 s under load; a server that died at start is reported at once.
while [ ! -s "$dir/display" ]; do
  if ! x_runs || [ $(($(now_ms) - started)) -ge 20000 ]; then
    echo "private_x: Xvfb did not start within $(($(now_ms) - started)) ms:" >&2
    cat "$dir/log" >&2
    stop_x
    exit 1
  fi
  sleep 0.01
done
took=$(($(now_ms) - started))
[ "$took" -lt 5000 ] || echo "private_x: Xvfb took $took ms to start" >&2

# The processes under this script, each once, with their state and what
# they wait in, then the stacks of every thread of each (when gdb is here).
report_hang() {
  echo "private_x: still running after ${HANG_REPORT_AFTER} s; its processes:" >&2
  pids=$(ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END { for (p in parent) { q = p; while (q in parent && q != root && q != 1) q = parent[q]; if (q == root && p != root) print p } }')
  for p in $pids; do
    ps -o pid=,ppid=,stat=,wchan:24=,etime=,args= -p "$p" >&2
  done
  command -v gdb >/dev/null || return
  for p in $pids; do
    # This script, its watchdog and the watchdog's own tools are left out.
    case $(ps -o args= -p "$p") in "" | *private_x.sh* | ps\ * | awk\ * | sleep\ [0-9]*) continue ;; esac
    echo "--- stacks of $p:" >&2
    timeout 15 gdb -nx -batch -p "$p" -ex 'thread apply all bt 30' 2>/dev/null |
      grep -E '^(Thread|#)' >&2
  done
}

DISPLAY=":$(head -n1 "$dir/display")" ORVN_PRIVATE_X=1
export DISPLAY ORVN_PRIVATE_X

# The watchdog: a sleep in the background that reports unless it is killed
# first. It is stopped by killing that sleep (its pid is in a file), not by a
# signal to the subshell, which may come before the subshell can take it;
# and nothing of it outlives this script holding ctest's output open.
me=$$
(
  sleep "$HANG_REPORT_AFTER" &
  echo $! >"$dir/watchdog"
  wait $! 2>/dev/null && report_hang "$me"
) &
watchdog=$!

"$@"
status=$?
while [ ! -s "$dir/watchdog" ]; do sleep 0.01; done
kill "$(cat "$dir/watchdog")" 2>/dev/null
wait "$watchdog" 2>/dev/null

stop_x
exit $status
