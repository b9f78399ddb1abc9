#!/bin/sh
# A server that holds more descriptors than select() can watch (FD_SETSIZE,
# 1024): a burst of clients, a request that arrives in two reads, and a
# hundred more files opened are all served, and the files hold no
# descriptor each. Before, the first connection numbered past 1024 ended
# the server ("bit out of range 0 - FD_SETSIZE on fd_set"), losing every
# unsaved edit, and each buffer kept its undo log open.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
[ "$(ulimit -Hn)" = unlimited ] || [ "$(ulimit -Hn)" -ge 2048 ] || { echo "SKIP: hard descriptor limit below 2048"; exit 0; }
"$orvn" -o >/dev/null 2>&1
# The server starts holding 1100 descriptors it inherits, numbered from 40
# on: what it opens at its start (the display, the socket) takes the free
# numbers below, and what it opens later is numbered past FD_SETSIZE.
python3 - "$orvn" -n -p -l -r >"$tmp/orvn.log" 2>&1 <<'EOF' &
import os, resource, sys
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
want = 4096 if hard == resource.RLIM_INFINITY else min(hard, 4096)
resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
null = os.open("/dev/null", os.O_RDONLY)
for fd in range(40, 1140):
    os.dup2(null, fd, inheritable=True)
os.close(null)
os.execv(sys.argv[1], sys.argv[1:])
EOF
opid=$!
fds() { ls "/proc/$opid/fd" 2>/dev/null | wc -l; }
poll '[ -S "$HOME/.orvn-$(( ($(id -u) * 13251 % 4294967296) % 43 + 50000 ))" ]' 30 || fail "the server did not start"
sock="$HOME/.orvn-$(( ($(id -u) * 13251 % 4294967296) % 43 + 50000 ))"
[ "$(fds)" -gt 1100 ] || fail "the server holds only $(fds) descriptors"

# A hundred and twenty files, in tabs: not a descriptor each.
before=$(fds)
names=""
i=0
while [ $i -lt 120 ]; do
  printf 'more %d\n' $i > "$HOME/m$i.txt"
  names="$names $HOME/m$i.txt"
  i=$((i + 1))
  if [ $((i % 60)) = 0 ]; then
    "$orvn" $names || fail "the request of 60 files was not answered"
    names=""
  fi
done
poll "grep -q \"^filename = '$HOME/m119.txt'\" '$HOME/.flstate'" 30 || fail "m119.txt is not open"
# A burst of clients at once.
n=20
i=0
pids=""
while [ $i -lt $n ]; do
  printf 'file %d\n' $i > "$HOME/f$i.txt"
  "$orvn" "$HOME/f$i.txt" &
  pids="$pids $!"
  i=$((i + 1))
done
wait_clients "$pids"
kill -0 "$opid" 2>/dev/null || fail "the server died: $(tail -3 "$tmp/orvn.log")"
k=0
while [ $k -lt $n ]; do
  poll "grep -q \"^filename = '$HOME/f$k.txt'\" '$HOME/.flstate'" || fail "f$k.txt is not open"
  k=$((k + 1))
done

# One request in two reads, the second a moment after the first.
printf 'split\n' > "$HOME/split.txt"
reply=$(python3 - "$sock" "$HOME/split.txt" <<'EOF'
import socket, struct, sys, time
def message(payload):
    return struct.pack("=i", len(payload)) + payload
record = sys.argv[2].encode().ljust(256, b"\0") + struct.pack("=iiii", 0, 0, -1, -1) + b"\0" * 64
data = (message(struct.pack("=i", -1)) + message(b"\0") + message(b"\0") +
        message(struct.pack("=i", 1)) + message(record))
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
s.sendall(data[:100])
time.sleep(0.3)
s.sendall(data[100:])
s.settimeout(10)
# The reply's length and its text may come in reads of their own.
got = b""
while len(got) < 8:
    part = s.recv(16)
    if not part:
        break
    got += part
print(got)
EOF
)
[ "$reply" = "b'\\x04\\x00\\x00\\x00ack\\x00'" ] || fail "the split request got $reply"
poll "grep -q \"^filename = '$HOME/split.txt'\" '$HOME/.flstate'" || fail "split.txt is not open"

"$orvn" "$HOME/f0.txt" || fail "the server stopped answering"
# The 120 files, the 21 files since and their connections: not a descriptor each.
[ $(($(fds) - before)) -lt 100 ] || fail "the files took $(($(fds) - before)) descriptors"
kill -0 "$opid" 2>/dev/null || fail "the server died"
kill -TERM "$opid"
wait_exit 30
grep -q "AddressSanitizer\|runtime error\|FD_SETSIZE" "$tmp/orvn.log" && fail "$(cat "$tmp/orvn.log")"
exit 0
