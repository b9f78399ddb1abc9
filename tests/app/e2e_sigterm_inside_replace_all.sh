#!/bin/sh
# SIGTERM at several moments of a long regexp replace-all ("[a-z]" into
# "&&") and of its undo: the server ends within moments, and the backup it
# leaves holds the text before the command or the text after it, computed
# here with Python, never one in between; no auto-save of a half-made text
# is left beside the file. Before, the backup held the replace-all done part
# of the way, or the undo with one replacement undone.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
python3 -c '
import random
random.seed(7)
words = ["alpha", "beta", "gamma", "delta", "Echo", "42", "x"]
lines = [" ".join(random.choice(words) for _ in range(12)) for _ in range(40000)]
open("big.txt", "w").write("\n".join(lines) + "\n")
'
# The buffer's text before the command (an edit typed at its start) and
# after it.
python3 -c '
import re
t = "EDIT " + open("big.txt").read()
open("'"$tmp"'/before", "w").write(t)
open("'"$tmp"'/after", "w").write(re.sub("[a-z]", lambda m: m.group(0) * 2, t))
open("'"$tmp"'/count", "w").write(str(len(re.findall("[a-z]", t))))
'
cpu() { awk '{ print $14 + $15 }' "/proc/$opid/stat" 2>/dev/null || echo 0; }
ticks=$(getconf CLK_TCK)
# Waits until the server has used $1 hundredths of a second of CPU since $2.
wait_cpu() {
  cpu_from=$2
  poll '[ $(( ($(cpu) - cpu_from) * 100 / ticks )) -ge '"$1"' ] || ! kill -0 "$opid" 2>/dev/null' 60
}
# Waits until the server has used no CPU for half a second: the command ended.
wait_idle() {
  idle_last=$(cpu)
  idle_end=$(($(date +%s) + 60))
  while [ "$(date +%s)" -lt "$idle_end" ]; do
    sleep 0.5
    idle_now=$(cpu)
    [ "$idle_now" = "$idle_last" ] && return 0
    idle_last=$idle_now
  done
  fail "$1: the command did not end"
}

# A fresh start on big.txt, with the edit typed.
start_edited() {
  rm -f "$HOME/.flstate" "$HOME"/._#* "$HOME/big.txt#"
  start_orvn -n -p -l -r "$HOME/big.txt"
  type_text "EDIT "
  keys ctrl+shift+n
  wait_title '*big.txt' || fail "the edit was not handled"
}

start_command() {
  keys Escape dollar
  type_text '[a-z]'
  keys Return
  type_text '&&'
  keys Return ctrl+r
}

# The backup, and any auto-save left, is the text before or after.
check_kept() {
  kept="$HOME/._#big.txt"
  [ -f "$kept" ] || fail "$1: no backup: $(ls -a "$HOME")"
  if cmp -s "$kept" "$tmp/before"; then which=before
  elif cmp -s "$kept" "$tmp/after"; then which=after
  else fail "$1: the backup is neither the text before nor after the command ($(wc -c < "$kept") bytes)"
  fi
  for auto in "$HOME/big.txt#"; do
    [ -f "$auto" ] || continue
    cmp -s "$auto" "$tmp/before" || cmp -s "$auto" "$tmp/after" || cmp -s "$auto" "$HOME/big.txt" ||
      fail "$1: the auto-save $auto holds a text that never was"
  done
  echo "$1: the backup holds the text $which the command"
}

# SIGTERM after $2 hundredths of CPU second into the command ($1: replace
# or undo). The server ends within $3 ms: a replace-all changes the text
# only at its very end and is dropped at once; an undo is walked back, which
# costs what the walk there did (a sanitizer build runs several times
# slower than a release build).
term_at() {
  sent=$(date +%s%N)
  kill -TERM "$opid"
  wait_exit 10 || fail "$1 at $2: exit status $?"
  took=$((($(date +%s%N) - sent) / 1000000))
  echo "$1 at $2: ended ${took} ms after SIGTERM"
  [ "$took" -lt "$3" ] || fail "$1 at $2: the server took $took ms to end"
  check_kept "$1 at $2"
}

# The moments are taken from the whole command's CPU time, measured first:
# the server spends nothing else meanwhile (a text is coloured only as far
# as it is shown), so a fixed moment could fall after the command's end.
start_edited
from=$(cpu)
start_command
wait_cpu 5 "$from" || fail "the replace-all did not start"
wait_idle "the whole replace-all"
whole=$(( ($(cpu) - from) * 100 / ticks ))
echo "the whole replace-all took $whole hundredths of CPU second"
[ "$whole" -ge 40 ] || fail "the replace-all took $whole hundredths: too short to end inside it"
end_process "$opid"
opid=""
for at in 5 $((whole / 2)) $((whole * 4 / 5)); do
  start_edited
  from=$(cpu)
  start_command
  wait_cpu "$at" "$from" || fail "replace at $at: the command did not start"
  term_at replace "$at" 4000
done

# The whole command once, then SIGTERM inside an undo of as many groups as
# it made (each replacement is a group of its own): the undo is one command.
replacements=$(cat "$tmp/count")
for at in 10 80; do
  start_edited
  from=$(cpu)
  start_command
  wait_cpu 5 "$from" || fail "undo at $at: the replace-all did not start"
  wait_idle "replace before undo at $at"
  echo "the replace-all took $(( ($(cpu) - from) * 100 / ticks )) hundredths of CPU second"
  from=$(cpu)
  keys Escape $(echo "$replacements" | sed 's/./& /g') ctrl+underscore
  wait_cpu "$at" "$from" || fail "undo at $at: the undo did not start"
  term_at undo "$at" $((3000 + 25 * at))
done
exit 0
