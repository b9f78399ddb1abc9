#!/bin/sh
# A file the user may write in a folder that refuses him new entries, with
# HOME full (a small file system mounted there and filled after the edit):
# the copy can go neither beside the file nor to the private backup folder,
# and a save can stage its new text neither beside the file nor among the
# undo logs.
# - SIGTERM asks nothing and ends; the undo log holding the edit stays,
#   standard error and the next start say where it is.
# - A save still writes the file (rewritten where it stands), and the file
#   holds exactly the buffer's text.
#
# The editor runs as "nobody", to whom the folder refuses new entries;
# mounting needs root, others skip.
. "$(dirname "$0")/e2e_lib.shlib"
[ "$(id -u)" = 0 ] || { echo "SKIP: mounting a small file system and running as nobody need root"; exit 0; }
command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1 || { echo "SKIP: no setpriv or nobody"; exit 0; }
start_x
as_user="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups"
copy_for_other_user
cd "$tmp" || fail "no test folder"
# Unmounted before the test's folder is removed.
trap 'unmount_all; cleanup' EXIT
sys="$tmp/sys"
mkdir -p "$sys"
chmod 755 "$sys"

# A fresh HOME of 1 MiB for nobody, a fresh file, the editor on it with $1
# typed; then HOME is filled.
edit_then_fill() {
  unmount_all
  rm -rf "$HOME"
  mkdir -p "$HOME"
  mount -t tmpfs -o size=1m,mode=0755 tmpfs "$HOME" || { echo "SKIP: cannot mount a tmpfs"; exit 0; }
  mounted="$HOME"
  chown nobody "$HOME"
  $as_user env HOME="$HOME" "$orvn" -o >/dev/null 2>&1
  chmod 755 "$sys"
  printf 'kept\n' > "$sys/g.txt"
  chmod 666 "$sys/g.txt"
  chmod 555 "$sys"
  run_as_user -n -p -l -r "$sys/g.txt"
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name 'g\.txt$' 2>/dev/null | head -n1)
  [ -n "$wid" ] || fail "no window"
  focus "$wid"
  type_text "$1 "
  wait_logged "$1 " || fail "the edit was not handled"
  [ -d "$HOME/.orvn-undo" ] || fail "no undo log folder"
  fill "$HOME"
}

edit_then_fill "signalled"
kill -TERM "$opid"
wait_exit 20 || fail "SIGTERM: exit status $?"
[ "$(cat "$sys/g.txt")" = kept ] || fail "SIGTERM: the file itself was written"
log=$(sed -n "s|^Not kept: the edits of $sys/g.txt are in its undo log ||p" "$tmp/orvn.log")
[ -n "$log" ] || fail "SIGTERM: standard error did not say where the edits are: $(cat "$tmp/orvn.log")"
[ "$(undo_log_typed "$log")" = "signalled " ] || fail "the undo log $log does not hold the edit"
run_as_user -n -p -l -r
poll 'grep -qF "could not be backed up: they are in the undo log $log" "$tmp/orvn.log"' ||
  fail "the next start did not say where the edits are: $(cat "$tmp/orvn.log")"
end_process "$opid"
opid=""

edit_then_fill "saved"
keys ctrl+x ctrl+s
wait_content "$sys/g.txt" "saved kept" || fail "the save did not reach the file: '$(cat "$sys/g.txt")'; $(cat "$tmp/orvn.log")"
[ -z "$(ls -A "$sys" | grep -v '^g\.txt$')" ] || fail "the save left files beside g.txt: $(ls -A "$sys")"
end_process "$opid"
opid=""
exit 0
