#!/bin/sh
# A test that stops its editor (to play a stuck server) and then fails, or is
# ended by a signal, leaves no editor behind: its cleanup continues the
# stopped editor and ends it. A stopped process keeps a TERM pending for ever.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
lib="$(cd "$(dirname "$0")" && pwd)/e2e_lib.shlib"

# The inner test: starts the editor, stops it, writes its pid into $2 and
# then ends as $3 says: "fail" fails at once, "signal" waits to be ended.
inner_test='
  . "$ORVN_LIB"
  start_orvn -n -p -l
  kill -STOP "$opid"
  echo "$opid" >"$2.tmp" && mv "$2.tmp" "$2"
  case $3 in
    fail) fail "on purpose" ;;
    signal) poll false 60 ;;
  esac'

# The editor process $1 is gone (or a zombie of a parent that is ending):
# not running, not stopped.
gone() {
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -z "$state" ] || [ "$state" = Z ] || [ "$state" = X ]
}

for how in fail signal; do
  rm -f "$tmp/editor"
  ORVN_LIB="$lib" sh -c "$inner_test" sh "$orvn" "$tmp/editor" "$how" >"$tmp/inner.log" 2>&1 &
  inner=$!
  poll '[ -s "$tmp/editor" ]' 30 || fail "$how: the inner test did not start its editor: $(cat "$tmp/inner.log")"
  editor=$(cat "$tmp/editor")
  also_end="$also_end $editor"
  [ "$how" = signal ] && kill -TERM "$inner"
  wait_pid "$inner"
  poll 'gone "$editor"' 20 ||
    fail "$how: the editor $editor was left behind, in state $(sed 's/.*) //' "/proc/$editor/stat" | cut -c1)"
done
exit 0
