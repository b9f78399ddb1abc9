#!/bin/sh
# orvn -u restores the files of a project from its repository, reporting on
# standard error, without starting an editor.
# Absolute: the script changes its folder (run by hand, the path is relative).
orvn="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
p="$tmp/proj"
mkdir -p "$p/.orvnvers"
printf '1 0 1%20s\n'"'a.txt' 4 6 1 0\n" '' > "$p/.orvnvers/_proj_"
printf '16             \n1 0 0 0\n6              \nhello\n1              \n16       1     \n' > "$p/.orvnvers/a.txt"
fail() { echo "$1"; exit 1; }

cd "$tmp" || exit 1
HOME="$tmp" DISPLAY= "$orvn" -u proj/a.txt 2>"$tmp/err" >"$tmp/out" || fail "exit status $?"
[ "$(cat "$tmp/err")" = "One file recovered." ] || fail "message: $(cat "$tmp/err")"
[ "$(cat "$p/a.txt")" = "hello" ] || fail "restored text: $(cat "$p/a.txt")"
[ -s "$tmp/out" ] && fail "nothing belongs on standard output"

# A working file edited since the commit is kept.
echo edited > "$p/a.txt"
HOME="$tmp" DISPLAY= "$orvn" -u proj/a.txt 1 2>"$tmp/err"
printf 'a.txt newer than the repo version, not overwritten\nCurrent version: 1.\n' > "$tmp/expected"
cmp -s "$tmp/expected" "$tmp/err" || fail "newer file: $(cat "$tmp/err")"
[ "$(cat "$p/a.txt")" = "edited" ] || fail "the edited file was overwritten"

HOME="$tmp" DISPLAY= "$orvn" -u proj/a.txt 5 2>"$tmp/err" && fail "a bad version succeeded"
[ "$(cat "$tmp/err")" = "Version number must be: 0 < v <= 1." ] || fail "bad version: $(cat "$tmp/err")"

HOME="$tmp" DISPLAY= "$orvn" -u nowhere/a.txt 2>"$tmp/err" && fail "no project succeeded"
[ "$(cat "$tmp/err")" = "No project to update." ] || fail "no project: $(cat "$tmp/err")"
exit 0
