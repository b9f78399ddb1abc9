#!/bin/sh
# A file with two names is saved in place: its new text is first written
# whole to a synced copy beside it, then copied over the file. A kill -9
# inside that copy leaves the file half written; the next start says where
# the whole new text is, no later save or quit removes that copy while the
# file differs from it, and once the file holds that text again the next
# start removes the copy without a word. Before, the next start said
# nothing, and the next save of the file removed the copy as a leftover.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
# Large enough that copying it over the file takes a while.
python3 -c '
import sys
line = b"the quick brown fox jumps over the lazy dog " * 4 + b"\n"
sys.stdout.buffer.write(line * (48 * 1024 * 1024 // len(line)))
' > big.txt
ln big.txt other-name.txt
cp big.txt "$tmp/old"
{ printf 'X'; cat big.txt; } > "$tmp/new"

# Saves the edit X and kills the editor the moment the copy begins: its
# note is written (one still empty names nothing, and the copy has not
# begun), or the file's first byte is new. Watched without a pause and
# before other work: the copy is quick. False when the copy was over all
# the same (a busy machine), the file then put back as it was.
save_and_kill_inside_copy() {
  start_orvn -n -p -l -r "$HOME/big.txt"
  nice -n -10 python3 - "$opid" "$HOME" <<'EOF2' 2>/dev/null &
import os, signal, sys, time
pid, home = int(sys.argv[1]), sys.argv[2]
end = time.time() + 60
fd = os.open(home + "/big.txt", os.O_RDONLY)
while time.time() < end:
    noted = False
    try:
        for n in os.listdir(home + "/.orvn-undo"):
            noted |= n.startswith("copy-") and os.stat(home + "/.orvn-undo/" + n).st_size > 0
    except OSError:
        pass
    if noted or os.pread(fd, 1, 0) == b"X":
        os.kill(pid, signal.SIGKILL)
        sys.exit(0)
sys.exit(1)
EOF2
  killer=$!
  also_end="$also_end $killer"
  keys X ctrl+x ctrl+s
  wait "$killer" || fail "the save never began to rewrite the file"
  wait "$opid" 2>/dev/null
  opid=""
  cmp -s big.txt "$tmp/new" || return 0
  cat "$tmp/old" > big.txt
  rm -f "$HOME"/.big.txt.orvn-* "$HOME"/.orvn-undo/*
  return 1
}

tries=0
until save_and_kill_inside_copy; do
  tries=$((tries + 1))
  [ $tries -lt 3 ] || fail "the copy was over before the kill, three times: the file should be larger"
done
copy=$(ls -d "$HOME"/.big.txt.orvn-* 2>/dev/null | head -n1)
[ -n "$copy" ] || fail "no copy of the new text beside the file: $(ls -a "$HOME")"
cmp -s "$copy" "$tmp/new" || fail "$copy does not hold the new text"

told="its new text is in $copy"
start_orvn -n -p -l -r
poll 'grep -qF "$told" "$tmp/orvn.log"' || fail "the next start did not say where the new text is: $(cat "$tmp/orvn.log")"
keys ctrl+x ctrl+z
wait_exit 20 || fail "quit: exit status $?"
[ -f "$copy" ] || fail "the quit removed the copy"

# A save of the half-written file and a quit leave the copy alone.
start_orvn -n -p -l -r "$HOME/big.txt"
keys Y ctrl+x ctrl+s
# Over when the file shows the edit and the save's own copy and note are gone.
poll '[ "$(head -c 1 big.txt)" = Y ] && [ "$(ls -a | grep -c "^\.big\.txt\.orvn-")" = 1 ] &&
      [ "$(ls "$HOME/.orvn-undo" | grep -c "^copy-")" = 1 ]' 40 || fail "the save did not end: $(ls -a . .orvn-undo)"
[ -f "$copy" ] || fail "the save removed the copy"
keys ctrl+x ctrl+z
wait_exit 20 || fail "quit: exit status $?"
[ -f "$copy" ] || fail "the quit removed the copy"
start_orvn -n -p -l -r
poll 'grep -qF "$told" "$tmp/orvn.log"' || fail "the start after the save did not say where the new text is"
keys ctrl+x ctrl+z
wait_exit 20 || fail "quit: exit status $?"

# The user puts the text back: the copy has done its work.
cat "$copy" > big.txt
cmp -s other-name.txt "$tmp/new" || fail "the other name does not show the text put back"
start_orvn -n -p -l -r
keys ctrl+x ctrl+z
wait_exit 20 || fail "quit: exit status $?"
grep -qF "cut short" "$tmp/orvn.log" && fail "a settled copy was still reported: $(cat "$tmp/orvn.log")"
[ -e "$copy" ] && fail "the copy stayed once the file held its text"
[ -z "$(ls "$HOME/.orvn-undo" 2>/dev/null | grep '^copy-')" ] || fail "the note stayed: $(ls "$HOME/.orvn-undo")"
exit 0
