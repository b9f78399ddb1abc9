#!/bin/sh
# Builds the configuration fuzz target with clang and libFuzzer, then runs it
# for the given number of seconds (default 60) on a corpus seeded with the
# built-in configuration text.
set -e
cd "$(dirname "$0")/.."
seconds="${1:-60}"
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DORVN_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j4 --target fuzz_config_fuzz
corpus=build/fuzz/corpus-config
mkdir -p "$corpus"
[ -e "$corpus/orvnrc" ] || cp resources/config/orvnrc "$corpus/orvnrc"
ASAN_OPTIONS=detect_leaks=1 build/fuzz/fuzz_config_fuzz -max_total_time="$seconds" \
  -max_len=8192 -timeout=10 -close_fd_mask=2 "$corpus"
