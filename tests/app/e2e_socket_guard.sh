#!/bin/sh
# The server's socket is its owner's alone and nothing a client does can
# freeze it: made 0600 even under umask 000; a connection from another user
# gets nothing done; a client trickling its request is cut off by the
# deadline while another is served meanwhile; a FIFO named by a client is
# refused without being opened and the next request is served.
. "$(dirname "$0")/e2e_lib.shlib"
# A copy the other user can read, wherever the sources lie.
cp "$(dirname "$0")/raw_client.py" "$tmp/raw_client.py"
chmod 644 "$tmp/raw_client.py"
client="/usr/bin/python3 $tmp/raw_client.py"
start_x
cd "$HOME" || fail "no HOME"
printf 'one\n' > "$HOME/one.txt"

umask 000
start_orvn -n -p -l -r
umask 022
sock=$(ls -d "$HOME"/.orvn-5* 2>/dev/null | head -n1)
[ -S "$sock" ] || fail "no socket in HOME: $(ls -a "$HOME")"
[ "$(stat -c %a "$sock")" = 600 ] || fail "the socket is $(stat -c %a "$sock") under umask 000"

# Another user: with the socket opened to all on purpose, the server still
# serves only its own user.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1; then
  chmod 711 "$tmp" "$HOME"
  chmod 666 "$sock"
  out=$(setpriv --reuid=nobody --regid=nogroup --clear-groups $client "$sock" quit 2>&1)
  echo "$out" | grep -q "reply: b''" || fail "another user's quit got: $out"
  out=$(setpriv --reuid=nobody --regid=nogroup --clear-groups $client "$sock" open "$HOME/one.txt" 2>&1)
  echo "$out" | grep -q "reply: b''" || fail "another user's request got: $out"
  # Both were answered by closing: the server has dealt with them.
  kill -0 "$opid" 2>/dev/null || fail "another user made the editor quit"
  xdotool search --onlyvisible --name "one.txt" >/dev/null 2>&1 && fail "another user opened a file"
  chmod 600 "$sock"
  chmod 700 "$tmp" "$HOME"
else
  echo "not root: the other-user half is skipped"
fi

# A request that trickles in, one byte every 3 s, and meanwhile another one.
$client "$sock" trickle >"$tmp/trickle.out" 2>"$tmp/trickle.err" &
tpid=$!
also_end="$also_end $tpid"
poll 'grep -q connected "$tmp/trickle.err" 2>/dev/null' || fail "the trickling client did not connect"
"$orvn" "$HOME/one.txt" || fail "the client was not answered while another trickled"
wait_window "one.txt" >/dev/null
wait_pid "$tpid"
took=$(cat "$tmp/trickle.out")
[ "$took" -le 4 ] 2>/dev/null || fail "the trickling client was not cut off in time: $took"

# The client takes -fontsize N as an option, never N as a file; a name too
# long for a request is refused, not cut into another file's name.
"$orvn" -fontsize 12 "$HOME/one.txt" || fail "-fontsize 12 was refused"
poll "grep -q \"^filename = '$HOME/one.txt'\" '$HOME/.flstate'" || fail "one.txt not opened"
grep -q "^filename = '$HOME/12'" "$HOME/.flstate" && fail "the font size was opened as a file"
long="$HOME/$(printf '%0300d' 0)"
"$orvn" "$long" 2>"$tmp/long.err" && fail "a 300-byte name was accepted"
grep -q "file name too long" "$tmp/long.err" || fail "no message for a long name: $(cat "$tmp/long.err")"

# A FIFO is refused before it is opened; the server goes on.
mkfifo "$HOME/pipe"
"$orvn" "$HOME/pipe" &
cpid=$!
also_end="$also_end $cpid"
wait_pid "$cpid" || fail "the client naming a FIFO was not answered"
printf 'two\n' > "$HOME/two.txt"
"$orvn" "$HOME/two.txt" || fail "the request after the FIFO was not answered"
wait_window "two.txt" >/dev/null
kill -0 "$opid" 2>/dev/null || fail "the server died"
kill -TERM "$opid"
wait_exit 20
exit 0
