#!/bin/sh
# A server started the usual way forks, and its parent ends at once: a
# client that finds it stopped names the server's own pid, not the
# parent's, which is gone (and may be another process's by now).
. "$(dirname "$0")/e2e_lib.shlib"
start_x
printf 'a\n' > "$HOME/a.txt"
"$orvn" -o >/dev/null 2>&1
"$orvn" -p -l -r >"$tmp/orvn.log" 2>&1
# The server: the process of this test's HOME whose socket file is there.
server_pid() {
  python3 - "$HOME" <<'PY'
import os, sys
home = ("HOME=" + sys.argv[1]).encode()
for p in os.listdir("/proc"):
    if not p.isdigit():
        continue
    try:
        env = open("/proc/%s/environ" % p, "rb").read().split(b"\0")
        exe = os.readlink("/proc/%s/exe" % p)
    except OSError:
        continue
    if home in env and os.path.basename(exe) == "orvn":
        print(p)
PY
}
poll '[ "$(server_pid | wc -l)" = 1 ]' 30 || fail "no single server: $(server_pid)"
opid=$(server_pid)
[ -n "$(timeout 30 xdotool search --sync --onlyvisible --class orvn 2>/dev/null | head -n1)" ] || fail "no window"
kill -STOP "$opid"
timeout 30 "$orvn" "$HOME/a.txt" >"$tmp/open.out" 2>&1
grep -q "the server (pid $opid) does not answer" "$tmp/open.out" ||
  fail "the client named another pid than $opid: $(cat "$tmp/open.out")"
kill -CONT "$opid"
exit 0
