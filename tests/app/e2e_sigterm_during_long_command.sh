#!/bin/sh
# SIGTERM while a long command runs (a search that takes minutes, a
# replace-all whose search does): the command stops at its next safe point
# and the server ends within moments, keeping the modified buffer as it was
# before the command (a replace-all cut short replaces nothing). Before,
# SIGTERM waited for the command to end, and a shutdown's SIGKILL came
# first; then the replace-all kept the matches found so far replaced.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
cd "$HOME" || fail "no HOME"
# Each line of a's costs the back reference about half a million steps: the
# whole search takes far longer than any wait below. The "b" of the first
# line is found at once, so that a replace-all can be asked for.
awk 'BEGIN { print "b"; s = ""; for (i = 0; i < 1000; i++) s = s "a"; for (i = 0; i < 4000; i++) print s }' > "$HOME/big.txt"

# CPU time of the server, in clock ticks.
cpu() { awk '{ print $14 + $15 }' "/proc/$opid/stat" 2>/dev/null || echo 0; }
# Waits until the server has been busy for half a second of CPU since $1:
# the command runs.
wait_busy() {
  busy_from=$1
  poll '[ $(($(cpu) - busy_from)) -ge $(($(getconf CLK_TCK) / 2)) ]' 20 ||
    fail "$2: the command did not start ($(($(cpu) - busy_from)) ticks; title $(xdotool getwindowname "$wid" 2>/dev/null))"
}

for case in search replace-all; do
  rm -f "$HOME/.flstate" "$HOME"/._#*
  start_orvn -n -p -l "$HOME/big.txt"
  type_text "edit "
  wait_edited || fail "$case: the edit was not handled"
  idle=$(cpu)
  if [ $case = search ]; then
    keys ctrl+s ctrl+f
    type_text '\(a*\)c\1'
    keys Return
  else
    keys Escape dollar
    type_text '\(a*\)b\1'
    keys Return
    type_text 'x'
    keys Return ctrl+r
  fi
  wait_busy "$idle" $case
  sent=$(date +%s%N)
  kill -TERM "$opid"
  wait_exit 5 || fail "$case: exit status $?"
  took=$((($(date +%s%N) - sent) / 1000000))
  echo "$case: ended ${took} ms after SIGTERM"
  # The search for the other matches was cut short: nothing is replaced.
  want="edit b"
  [ "$(head -n 1 "$HOME/._#big.txt")" = "$want" ] || fail "$case: the edit was not kept: $(head -c 60 "$HOME/._#big.txt" 2>/dev/null | head -n 1) ($(ls -a "$HOME"))"
  [ "$(wc -l < "$HOME/._#big.txt")" = 4001 ] || fail "$case: the backup has $(wc -l < "$HOME/._#big.txt") lines"
  [ "$(sort -u "$HOME/._#big.txt" | wc -l)" = 2 ] || fail "$case: the backup holds lines it should not"
done
exit 0
