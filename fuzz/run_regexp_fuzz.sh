#!/bin/sh
# Runs the regular-expression fuzz target for the given number of seconds
# (default 60), with a time limit per input, on a corpus seeded with the
# patterns of the built-in configuration.
set -e
cd "$(dirname "$0")/.."
corpus=build/fuzz/corpus-regexp_fuzz
mkdir -p "$corpus"
# One seed per magic pattern of the configuration, a few lines of C after it.
n=0
sed -n 's/^[[:space:]]*magic = [0-9,]*://p' resources/config/orvnrc | tr '|' '\n' |
  while IFS= read -r pattern; do
    n=$((n + 1))
    printf '%s\n#include <stdio.h>\nint main(int argc, char **argv) { return 0; }\n' "$pattern" \
      > "$corpus/magic-$n"
  done
FUZZ_MAX_LEN=4096 FUZZ_TIMEOUT=2 exec fuzz/run_fuzz.sh regexp_fuzz "$@"
