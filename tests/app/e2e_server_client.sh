#!/bin/sh
# One server per user: the first invocation forks a server; a second one
# opens its file there and exits; -w waits until its window closes; -i lists
# the file history; -q ends the server, releases a waiting client, removes
# the socket and leaves a state file that the next server reopens.
. "$(dirname "$0")/e2e_lib.shlib"

server_cleanup() {
  # The server is the forked child: ask it to quit, then the display goes.
  [ -n "$DISPLAY" ] && timeout 10 "$orvn" -q >/dev/null 2>&1
  cleanup
}
trap server_cleanup EXIT

# Runs the program with -w and the given arguments, checks that it waits
# while the window titled $1 is open, closes that window with ^X^C and checks
# that the program ends.
waiting_client_closes() {
  title="$1"
  shift
  "$orvn" "$@" >>"$tmp/orvn.log" 2>&1 &
  wpid=$!
  cw=$(wait_window "$title") || fail "no window titled $title"
  kill -0 "$wpid" 2>/dev/null || fail "$* did not wait"
  focus "$cw"
  keys ctrl+x ctrl+c
  wait_pid "$wpid" || fail "$* did not end when its window closed; the windows shown: $(windows_shown)"
  wait_gone "$title" || fail "$* left a window titled $title: $(windows_shown)"
}

socket_file() { ls -a "$HOME" | grep -E '^\.orvn-5[0-9]+$' | head -n1; }

# A quitting server removes its socket first and closes its windows after:
# the next steps must not find a window of a server that is going away.
server_gone() {
  poll '[ -z "$(socket_file)" ] && [ -z "$(windows_shown)" ]' ||
    fail "$1: the server did not go away; the windows shown: $(windows_shown)"
}

start_x
for f in a b c d; do printf '%s file\n' "$f" > "$HOME/$f.txt"; done

# The first invocation returns at once; its child stays as the server.
timeout 20 "$orvn" -p -l -r "$HOME/a.txt" >"$tmp/orvn.log" 2>&1 ||
  fail "the first invocation did not return 0"
wait_window 'a\.txt$' >/dev/null
[ -n "$(socket_file)" ] || fail "no socket file in HOME"

# A second invocation hands its file over and exits.
timeout 20 "$orvn" "$HOME/b.txt" || fail "the client did not return 0"
wait_window 'b\.txt$' >/dev/null

# -w: the client stays until the window of its request closes.
waiting_client_closes 'c\.txt$' -w "$HOME/c.txt"

# The closed window's file is in the history.
"$orvn" -i 2>"$tmp/info" || fail "-i did not return 0"
head -n1 "$tmp/info" | grep -q '^Edited since	File$' || fail "-i header: $(head -n1 "$tmp/info")"
grep -q "	$HOME/c.txt\$" "$tmp/info" || fail "-i does not list c.txt: $(cat "$tmp/info")"

# A waiting client is released when the server quits.
"$orvn" -w "$HOME/d.txt" &
wpid=$!
wait_window 'd\.txt$' >/dev/null
timeout 20 "$orvn" -q || fail "-q did not return 0"
wait_pid "$wpid" || fail "the waiting client was not released by the quit ($?)"
server_gone "after the quit"
grep -q "^filename = '$HOME/a.txt'\$" "$HOME/.flstate" || fail "state file: $(cat "$HOME/.flstate")"

# No server: -q has nothing to do and succeeds.
timeout 20 "$orvn" -q || fail "-q without a server did not return 0"

# The next server reopens the windows of the state file.
timeout 20 "$orvn" -p -l >"$tmp/orvn.log" 2>&1 || fail "the new server did not start"
wait_window 'a\.txt$' >/dev/null
wait_window 'b\.txt$' >/dev/null
timeout 20 "$orvn" -q || fail "the -q after reopening failed"
server_gone "after the second quit"

# -w on the first invocation: the parent becomes the waiting client of the
# server it forked.
waiting_client_closes 'd\.txt$' -p -l -r -w "$HOME/d.txt"
timeout 20 "$orvn" -q || fail "the last -q failed"
exit 0
