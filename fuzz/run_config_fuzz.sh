#!/bin/sh
# Runs the configuration fuzz target for the given number of seconds
# (default 60) on a corpus seeded with the built-in configuration text.
set -e
cd "$(dirname "$0")/.."
corpus=build/fuzz/corpus-config_fuzz
mkdir -p "$corpus"
[ -e "$corpus/orvnrc" ] || cp resources/config/orvnrc "$corpus/orvnrc"
exec fuzz/run_fuzz.sh config_fuzz "$@"
