#!/bin/sh
# Builds the configuration fuzz target with clang and libFuzzer, then runs it
# for the given number of seconds (default 60) on a corpus seeded with the
# built-in configuration text.
set -e
cd "$(dirname "$0")/.."
seconds="${1:-60}"
. fuzz/fuzz_common.sh
build_fuzz_target config_fuzz config
[ -e "$corpus/orvnrc" ] || cp resources/config/orvnrc "$corpus/orvnrc"
ASAN_OPTIONS=detect_leaks=1 build/fuzz/fuzz_config_fuzz -max_total_time="$seconds" \
  -max_len=8192 -timeout=10 -close_fd_mask=2 "$corpus"
