#!/bin/sh
# A full disk where the private backup folder is (a small file system
# mounted as that folder, or as the whole HOME, filled up after the edit)
# and a buffer that can only be kept there: one set to be enciphered before
# any key was given ("Crypted"). SIGTERM asks nothing and ends; standard
# error names the undo log that holds the edit; the next start says where
# the edit is, and neither its quit nor the quit after the start after it
# removes that log.
#
# Mounting needs root; others skip.
. "$(dirname "$0")/e2e_lib.shlib"
[ "$(id -u)" = 0 ] || { echo "SKIP: mounting a small file system needs root"; exit 0; }
start_x
# Unmounted before the test's folder is removed.
trap 'unmount_all; cleanup' EXIT
bk="$HOME/.orvn-backup"

for where in backup-folder home; do
  unmount_all
  rm -rf "$HOME"
  mkdir -p "$HOME"
  if [ $where = home ]; then
    mount -t tmpfs -o size=1m,mode=0755 tmpfs "$HOME" || { echo "SKIP: cannot mount a tmpfs"; exit 0; }
    mounted="$HOME"
  else
    mkdir -m 700 "$bk"
    mount -t tmpfs -o size=64k,mode=0700 tmpfs "$bk" || { echo "SKIP: cannot mount a tmpfs"; exit 0; }
    mounted="$bk"
  fi
  cd "$HOME" || fail "no HOME"
  printf 'kept\n' > "$HOME/a.txt"
  start_orvn -n -p -l "$HOME/a.txt"
  type_text "$where words "
  # Crypted: the copy can only go to the private folder, and plain.
  keys Escape ctrl+e Escape ctrl+e
  wait_edited || fail "$where: the edit was not handled"
  if [ $where = home ]; then
    fill "$HOME"
  else
    fill "$bk"
    [ -d "$HOME/.orvn-undo" ] || fail "$where: no undo log folder"
  fi
  kill -TERM "$opid"
  wait_exit 10 || fail "$where: SIGTERM: exit status $?"
  [ "$(cat "$HOME/a.txt")" = kept ] || fail "$where: the file itself was written"
  log=$(sed -n "s|^Not kept: the edits of $HOME/a.txt are in its undo log ||p" "$tmp/orvn.log")
  [ -n "$log" ] || fail "$where: standard error did not say where the edits are: $(cat "$tmp/orvn.log")"
  [ "$(undo_log_typed "$log")" = "$where words " ] || fail "$where: the undo log $log does not hold the edit"

  # The next start says where the edit is, with the disk still full, and
  # again after a quit; no quit removes the log.
  for start in first second; do
    start_orvn -n -p -l -r
    poll 'grep -qF "could not be backed up: they are in the undo log $log" "$tmp/orvn.log"' ||
      fail "$where: the $start start did not say where the edits are: $(cat "$tmp/orvn.log")"
    keys ctrl+x ctrl+z
    wait_exit 20 || fail "$where: quit: exit status $?"
    [ "$(undo_log_typed "$log")" = "$where words " ] || fail "$where: the quit removed the undo log $log"
  done
  cd /
done
unmount_all
exit 0
