#!/bin/sh
# Runs a command on an X display of its own: a fresh Xvfb that no other test
# shares, so tests run in parallel without typing into each other's windows,
# taking each other's focus or selections. The server ends with the command.
#
#   cmake/private_x.sh COMMAND [ARG...]
#
# ctest runs every test through it; the end-to-end scripts re-run themselves
# through it when started by hand.
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/orvn-x-XXXXXX") || exit 1
# -displayfd: the server picks a free display itself and writes its number
# once it accepts connections; -noreset: it stays up between clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  >"$dir/log" 2>&1 3>"$dir/display" &
xpid=$!

stop_x() {
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  rm -rf "$dir"
}
trap 'stop_x; exit 129' HUP
trap 'stop_x; exit 130' INT
trap 'stop_x; exit 143' TERM

# Up to 20 s under load; a server that died at start is reported at once.
i=0
while [ ! -s "$dir/display" ]; do
  if ! kill -0 "$xpid" 2>/dev/null || [ $i -ge 2000 ]; then
    echo "private_x: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    stop_x
    exit 1
  fi
  sleep 0.01
  i=$((i + 1))
done

DISPLAY=":$(head -n1 "$dir/display")" ORVN_PRIVATE_X=1 "$@"
status=$?
stop_x
exit $status
