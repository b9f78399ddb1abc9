#!/bin/sh
# orvn -o and -v, run as a user with an empty home folder.
orvn="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
src="$(cd "$(dirname "$0")/../.." && pwd)"
home="$(mktemp -d)"
trap 'chmod -R u+rwx "$home"; rm -rf "$home"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() { HOME="$home" USER=tester LANG=C "$orvn" "$@"; }

# First start: the built-in text is written and listed.
run -o >"$home/out1" 2>"$home/err1" || fail "-o exit status $?"
grep -q "^No configuration file has been found;" "$home/err1" || fail "no notice on first start"
grep -q "^A standard one has been written in: '$home/.orvnrc'" "$home/err1" || fail "notice names the file"
cmp -s "$home/.orvnrc" "$src/resources/config/orvnrc" || fail "written file differs from the built-in text"
[ "$(head -n 3 "$home/out1" | od -c)" = "$(printf '\nGlobal options:\n\n' | od -c)" ] || fail "header"
grep -qx "      highlight_colour = #643c32 #c87864" "$home/out1" || fail "highlight_colour line"
grep -qx "       misspell_colour = #ff0000" "$home/out1" || fail "misspell_colour line"
grep -qx "inactive_gui_background = #dbe8f3" "$home/out1" || fail "long names are not cut"
[ "$(grep -c ' = ' "$home/out1")" -eq 80 ] || fail "80 options listed"

# Second start reads the written file: same listing, no notice.
run -o >"$home/out2" 2>"$home/err2" || fail "second -o"
[ -s "$home/err2" ] && fail "second start complains: $(cat "$home/err2")"
cmp -s "$home/out1" "$home/out2" || fail "listing changed after reading the written file"

# The listing read back as a configuration lists the same values.
grep ' = .' "$home/out1" | sed 's/^ *//' >"$home/.orvnrc"
run -o >"$home/out3" 2>"$home/err3" || fail "round trip: $(cat "$home/err3")"
cmp -s "$home/out1" "$home/out3" || fail "round trip through -o changed values"

# A configuration that exists but cannot be read is left alone.
rm "$home/.orvnrc" && mkdir "$home/.orvnrc"
run -o >"$home/out4" 2>"$home/err4" || fail "unreadable file: status"
grep -q "Cannot read the configuration file '$home/.orvnrc'" "$home/err4" || fail "unreadable file not reported"
[ -d "$home/.orvnrc" ] || fail "unreadable configuration replaced"
grep -qx "      highlight_colour = #643c32 #c87864" "$home/out4" || fail "built-in text not used"
rmdir "$home/.orvnrc"

# -no-orvnrc uses the built-in text and writes nothing.
run -no-orvnrc -o >"$home/out5" 2>"$home/err5" || fail "-no-orvnrc"
grep -q "^Using the built-in configuration file ..." "$home/err5" || fail "-no-orvnrc notice"
[ -e "$home/.orvnrc" ] && fail "-no-orvnrc wrote a file"
cmp -s "$home/out1" "$home/out5" || fail "-no-orvnrc listing differs"

# An error in the configuration ends the start with status 1 and names the line.
printf 'fontsize = 12\n\nno_such_option = 1\n' >"$home/.orvnrc"
run -o >"$home/out6" 2>"$home/err6"
[ $? -eq 1 ] || fail "a configuration error must end with status 1"
grep -q "$home/.orvnrc:3: .* unknown global option: 'no_such_option'" "$home/err6" || fail "error line: $(cat "$home/err6")"

# A configuration with MS-DOS line ends ends too, and does not hang.
printf 'if (USER == "tester") {\r\n  fontsize = 12\r\n}\r\n' >"$home/.orvnrc"
timeout 20 env HOME="$home" "$orvn" -o >/dev/null 2>&1
[ $? -eq 1 ] || fail "CR LF configuration"

# -v lists the variables.
run -v >"$home/out7" 2>&1 || fail "-v status"
[ "$(head -n 1 "$home/out7")" = "Orvane Version: 2505.31" ] || fail "-v header"
[ "$(sed -n 2p "$home/out7")" = "" ] || fail "-v blank line"
grep -qx "OS = Linux" "$home/out7" || fail "-v OS"
grep -qx "USER = tester" "$home/out7" || fail "-v USER"
grep -qx "LANG = en" "$home/out7" || fail "-v LANG"
grep -qx "CHARSET = ISO-8859-1" "$home/out7" || fail "-v CHARSET"
grep -qE "^SCREEN_HEIGHT = [0-9]+$" "$home/out7" || fail "-v SCREEN_HEIGHT"
[ "$(wc -l <"$home/out7")" -eq 21 ] || fail "-v lists 19 variables"

# LANG as -v shows it: the language without territory, character set or
# stray punctuation.
while read -r value lang charset; do
  HOME="$home" USER=tester LANG="$value" "$orvn" -v >"$home/out8" 2>&1 || fail "-v with LANG=$value"
  grep -qx "LANG = $lang" "$home/out8" || fail "LANG=$value: $(grep '^LANG' "$home/out8")"
  grep -qx "CHARSET = $charset" "$home/out8" || fail "LANG=$value: $(grep '^CHARSET' "$home/out8")"
done <<'EOF2'
C.UTF-8 en UTF-8
POSIX en ISO-8859-1
fr_FR.UTF-8 fr UTF-8
de_DE@euro de ISO-8859-1
en_GB.ISO-8859-15@euro en ISO-8859-15
EOF2

if [ $failures -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; exit 1; fi
