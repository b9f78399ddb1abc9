#!/bin/sh
# Builds the regular-expression fuzz target with clang and libFuzzer, then
# runs it for the given number of seconds (default 60), with a time limit per
# input, on a corpus seeded with the patterns of the built-in configuration.
set -e
cd "$(dirname "$0")/.."
seconds="${1:-60}"
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DORVN_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j4 --target fuzz_regexp_fuzz
corpus=build/fuzz/corpus-regexp
mkdir -p "$corpus"
# One seed per pattern of the configuration, with a line of C as the subject.
n=0
sed -n 's/^[[:space:]]*magic = [0-9,]*://p' resources/config/orvnrc | tr '|' '\n' |
  while IFS= read -r pattern; do
    n=$((n + 1))
    printf '%s\n#include <stdio.h>\nint main(int argc, char **argv) { return 0; }\n' "$pattern" \
      > "$corpus/magic-$n"
  done
ASAN_OPTIONS=detect_leaks=1 build/fuzz/fuzz_regexp_fuzz -max_total_time="$seconds" \
  -max_len=4096 -timeout=2 "$corpus"
