#!/bin/sh
# The lower folders include nothing from the layers above them: the core
# only itself, the cipher and the modes' data; the modes and the dialogs
# only the core, the modes and the dialogs.
src="$(cd "$(dirname "$0")/../src" && pwd)"
bad=$(grep -Hn '#include "\(app\|commands\|dialogs\|help\|pdf\|repository\|spelling\)/' "$src"/core/*;
      grep -Hn '#include "\(app\|commands\|help\|pdf\|repository\|spelling\|cipher\)/' "$src"/modes/* "$src"/dialogs/*)
if [ -n "$bad" ]; then
  echo "FAIL: includes that run up:"
  echo "$bad"
  exit 1
fi
exit 0
