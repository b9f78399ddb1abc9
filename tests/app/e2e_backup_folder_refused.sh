#!/bin/sh
# A file the user may write in a folder where he may not create files (a
# shared or system folder): SIGTERM asks nothing, the backup that can't go
# beside the file goes to the private backup folder under HOME, the state
# file names it, and the next start restores the edit, which is then saved.
# When no backup can be written anywhere, a hang-up or the display going
# asks nothing: the undo logs stay and standard error says where the edits
# are. Before, SIGTERM asked
# "Some backups failed, quit anyway?" and a kill -9 after it lost the edit.
#
# Run as root (as the tests run in CI), the editor runs as "nobody", to whom
# the folder refuses new entries.
. "$(dirname "$0")/e2e_lib.shlib"
start_x
main_display=$DISPLAY
as_user=""
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1 || { echo "SKIP: no setpriv or nobody"; exit 0; }
  as_user="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups"
  copy_for_other_user
  # Nor may it stay in the build folder, which it may not enter.
  cd "$tmp"
fi
chmod 755 "$tmp"
sys="$tmp/sys"
mkdir -p "$sys"
printf 'kept\n' > "$sys/g.txt"
chmod 666 "$sys/g.txt"
chmod 555 "$sys"
[ -n "$as_user" ] && chown -R nobody "$HOME"

$as_user env HOME="$HOME" "$orvn" -o >/dev/null 2>&1

# Starts the editor on g.txt and types $1 into it.
edit() {
  run_as_user -n -p -l "$sys/g.txt"
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name 'g\.txt$' 2>/dev/null | head -n1)
  [ -n "$wid" ] || fail "no window"
  focus "$wid"
  type_text "$1 "
  wait_edited || fail "the edit was not handled"
}

edit "first"
kill -TERM "$opid"
wait_exit 10 || fail "SIGTERM: exit status $?"
[ "$(cat "$sys/g.txt")" = "kept" ] || fail "the file itself was written"
copy="$HOME/.orvn-backup/._#g.txt"
[ "$(cat "$copy" 2>/dev/null)" = "first kept" ] || fail "no copy in the private folder: $(ls -a "$HOME/.orvn-backup" 2>&1)"
[ "$(stat -c %a "$copy")" = 600 ] || fail "$copy is $(stat -c %a "$copy")"
grep -q "^filename = '$copy'\$" "$HOME/.flstate" || fail "state file: $(cat "$HOME/.flstate")"

run_as_user -n -p -l
wid=$(timeout 30 xdotool search --sync --onlyvisible --name 'g\.txt$' 2>/dev/null | head -n1)
[ -n "$wid" ] || fail "g.txt did not come back; windows: $(windows_shown)"
focus "$wid"
keys ctrl+x ctrl+s
wait_content "$sys/g.txt" "first kept" || fail "the restored edit did not reach the file: $(cat "$sys/g.txt")"
poll '[ ! -e "$copy" ]' || fail "the copy stayed after the save"
kill -TERM "$opid"
wait_exit 20

# No backup anywhere: the folder refuses, and a file stands where the
# private backup folder would be. A hang-up asks nothing (whoever could
# answer is gone): the editor ends and the undo logs stay.
rm -f "$HOME/.flstate"
rm -rf "$HOME/.orvn-backup"
printf 'not a folder\n' > "$HOME/.orvn-backup"
edit "hung-up"
kill -HUP "$opid"
wait_exit 10 || fail "SIGHUP: exit status $?"
grep -q "^Not kept: the edits of $sys/g.txt are in its undo log " "$tmp/orvn.log" ||
  fail "SIGHUP: standard error did not say where the edits are: $(cat "$tmp/orvn.log")"
[ -n "$(ls "$HOME/.orvn-undo" 2>/dev/null)" ] || fail "SIGHUP: the undo logs are gone"
rm -rf "$HOME/.orvn-undo"

# The display goes.
start_doomed_x
edit "second"
kill_doomed_x
wait_exit 20 && fail "losing the display ended the editor with status 0"
[ "$(cat "$sys/g.txt")" = "first kept" ] || fail "the file itself was written"
log=$(sed -n "s|^Not kept: the edits of $sys/g.txt are in its undo log ||p" "$tmp/orvn.log")
[ -n "$log" ] || fail "standard error did not say where the edits are: $(cat "$tmp/orvn.log")"
typed=$(undo_log_typed "$log")
[ "$typed" = "second " ] || fail "the undo log $log does not hold the edit ('$typed'): $(ls -a "$HOME/.orvn-undo" 2>&1)"
exit 0
