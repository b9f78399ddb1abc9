#!/bin/sh
# Runs the diff-script fuzz target for the given number of seconds (default
# 60) on a corpus seeded with an old text and real scripts over it (an input
# is old text, a 0 byte, script).
set -e
cd "$(dirname "$0")/.."
corpus=build/fuzz/corpus-script_fuzz
mkdir -p "$corpus"
t=$(printf '%45s' '' | tr ' ' -)
[ -e "$corpus/insert" ] || printf 'one\ntwo\nfour\n\0001 6               \ni 3 (1) (6)\nthree\n%s\n' "$t" >"$corpus/insert"
[ -e "$corpus/delete" ] || printf 'one\ntwo\nthree\n\000-1 -4              \nd 2 (1) (4)\n%s\n' "$t" >"$corpus/delete"
[ -e "$corpus/last-line" ] || printf 'x\ny\000x\n1 2               \ni 2 (1) (2)\n\nz%s\n' "$t" >"$corpus/last-line"
exec fuzz/run_fuzz.sh script_fuzz "$@"
