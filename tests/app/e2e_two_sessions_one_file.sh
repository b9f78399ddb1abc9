#!/bin/sh
# Two servers of two homes (two users, sudo, or one home per host on NFS)
# hold unsaved edits of one file and are both ended by SIGTERM, as at a
# shutdown: each backup is its own (the second never replaces the first),
# and each restart brings back its own edit. Both used to take the name
# "._#NAME" beside the file: the first restart showed the other's text.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
shared="$tmp/shared"
mkdir -p "$shared" "$tmp/home1" "$tmp/home2"
printf 'kept\n' > "$shared/g.txt"

# Starts a server with HOME $1 on g.txt, types $2 and waits for it to be
# handled; its pid and window in pid_$3 and wid_$3.
edit_in() {
  HOME=$1
  [ -f "$HOME/.orvnrc" ] || "$orvn" -o >/dev/null 2>&1
  before=$(xdotool search --onlyvisible --class orvn 2>/dev/null | sort)
  "$orvn" -n -p -l "$shared/g.txt" >"$tmp/orvn$3.log" 2>&1 &
  eval "pid_$3=$!"
  also_end="$also_end $!"
  poll 'new=$(xdotool search --onlyvisible --class orvn 2>/dev/null | sort | grep -vxF "$before" | head -n1)
        [ -n "$new" ]' 30 || fail "no window for home $3"
  wid=$new
  eval "wid_$3=$new"
  focus "$wid"
  type_text "$2 "
  wait_edited || fail "the edit in home $3 was not handled"
}
edit_in "$tmp/home1" one 1
edit_in "$tmp/home2" two 2
[ "$pid_1" != "$pid_2" ] || fail "one server for both homes"
kill -TERM "$pid_1" "$pid_2"
for p in "$pid_1" "$pid_2"; do wait_pid "$p" || fail "a server did not end on SIGTERM"; done

[ "$(cat "$shared/g.txt")" = "kept" ] || fail "the file itself was written"
named() { sed -n "s/^filename = '\\(.*\\)'\$/\\1/p" "$1/.flstate"; }
b1=$(named "$tmp/home1")
b2=$(named "$tmp/home2")
[ -n "$b1" ] && [ -n "$b2" ] || fail "a state file names no backup"
[ "$b1" != "$b2" ] || fail "both sessions name the same backup $b1"
[ "$(cat "$b1")" = "one kept" ] || fail "home 1's backup holds '$(cat "$b1")'"
[ "$(cat "$b2")" = "two kept" ] || fail "home 2's backup holds '$(cat "$b2")'"

# Each restart saves its own edit.
for n in 1 2; do
  HOME="$tmp/home$n"
  "$orvn" -n -p -l >"$tmp/orvn.log" 2>&1 &
  opid=$!
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name 'g\.txt$' 2>/dev/null | head -n1)
  [ -n "$wid" ] || fail "home $n: g.txt did not come back"
  focus "$wid"
  keys ctrl+x ctrl+s
  want=$([ $n = 1 ] && echo "one kept" || echo "two kept")
  # The second finds the file saved by the first meanwhile, and asks.
  poll 'question_shown || [ "$(cat "$shared/g.txt")" = "$want" ]' || fail "home $n: the save did nothing"
  question_shown && keys Return
  wait_content "$shared/g.txt" "$want" || fail "home $n saved '$(cat "$shared/g.txt")'"
  kill -TERM "$opid"
  wait_exit 20
done
exit 0
