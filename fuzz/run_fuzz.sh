#!/bin/sh
# Builds the fuzz target fuzz/NAME.cpp with clang and libFuzzer, then runs it
# for the given number of seconds (default 60) on its corpus,
# build/fuzz/corpus-NAME, which the caller has seeded: run_fuzz.sh NAME [seconds]
# FUZZ_MAX_LEN and FUZZ_TIMEOUT (seconds per input) override the defaults.
set -e
cd "$(dirname "$0")/.."
name="$1"
seconds="${2:-60}"
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DORVN_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j4 --target "fuzz_$name"
mkdir -p "build/fuzz/corpus-$name"
ASAN_OPTIONS=detect_leaks=1 "build/fuzz/fuzz_$name" -max_total_time="$seconds" \
  -max_len="${FUZZ_MAX_LEN:-8192}" -timeout="${FUZZ_TIMEOUT:-10}" -close_fd_mask=2 \
  "build/fuzz/corpus-$name"
