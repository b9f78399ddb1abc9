#!/bin/sh
# Puts the spelling dictionaries of tools/install-dictionaries into DEST for a
# test. They are built once per build folder (BUILD) and copied from there:
# every test process that needs them would otherwise spend seconds building
# the same files. A change to the builder builds them anew.
#
#   cmake/cached_dictionaries.sh DEST BUILD
set -e
dest=$1
build=$2
tool="$(cd "$(dirname "$0")/.." && pwd)/tools/install-dictionaries"
key=$(cksum <"$tool" | cut -d' ' -f1)
cache="$build/test-dictionaries-$key"
# One builder at a time; the others wait for its finished folder.
exec 9>"$build/test-dictionaries.lock"
flock 9
if [ ! -d "$cache" ]; then
  rm -rf "$cache.part"
  "$tool" "$cache.part" >/dev/null
  mv "$cache.part" "$cache"
fi
flock -u 9
mkdir -p "$dest"
cp -r "$cache/." "$dest/"
