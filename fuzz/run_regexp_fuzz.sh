#!/bin/sh
# Builds the regular-expression fuzz target with clang and libFuzzer, then
# runs it for the given number of seconds (default 60), with a time limit per
# input, on a corpus seeded with the patterns of the built-in configuration.
set -e
cd "$(dirname "$0")/.."
seconds="${1:-60}"
. fuzz/fuzz_common.sh
build_fuzz_target regexp_fuzz regexp
# One seed per magic pattern of the configuration, a few lines of C after it.
n=0
sed -n 's/^[[:space:]]*magic = [0-9,]*://p' resources/config/orvnrc | tr '|' '\n' |
  while IFS= read -r pattern; do
    n=$((n + 1))
    printf '%s\n#include <stdio.h>\nint main(int argc, char **argv) { return 0; }\n' "$pattern" \
      > "$corpus/magic-$n"
  done
ASAN_OPTIONS=detect_leaks=1 build/fuzz/fuzz_regexp_fuzz -max_total_time="$seconds" \
  -max_len=4096 -timeout=2 "$corpus"
