#!/bin/sh
# A configuration that worked keeps working: a ~/.orvnrc holding every value
# that option_values.table accepts (the last of each option is the one kept:
# fontsize 80, click_interval 30, a one-line window, #fff colours, ...) lists
# those values and starts the real editor, also with -fontsize 80 on the
# command line; a value the table refuses ends the start with status 1 and
# names the file and line.
. "$(dirname "$0")/../app/e2e_lib.shlib"
table="$(cd "$(dirname "$0")" && pwd)/option_values.table"
start_x

"$orvn" -o >/dev/null 2>&1 || fail "the built-in configuration was not written"
rc="$HOME/.orvnrc"
# Rows are "option | value | = text"; mode options go into a mode of their own.
accepted() { grep -v '^#' "$table" | grep ' | = '; }
accepted | grep -v '^mode:' | sed 's/ | \(.*\) | = .*$/ = \1/' >>"$rc"
{
  echo "defmode Upgraded : C {"
  accepted | grep '^mode:' | sed 's/^mode:\(.*\) | \(.*\) | = .*$/\t\1: \2/'
  echo "}"
} >>"$rc"
[ "$(grep -c ' = \|^	.*: ' "$rc")" -gt 70 ] || fail "the table's values were not written: $(tail -n 5 "$rc")"

# Each option lists its last accepted value (the listing shows no
# underline look).
"$orvn" -o >"$tmp/listing" 2>"$tmp/err" || fail "-o refused the configuration: $(cat "$tmp/err")"
accepted | grep -v '^mode:' | sed 's/ | .* | = / /; s/ \[.*\]$//' | awk '{ last[$1] = substr($0, length($1) + 2) } END { for (o in last) print o "\t" last[o] }' |
  while IFS='	' read -r option text; do
    grep -qx " *$option = $text" "$tmp/listing" || echo "$option: wanted '$text', listed '$(grep " $option = " "$tmp/listing")'"
  done >"$tmp/wrong"
[ -s "$tmp/wrong" ] && fail "values not as written: $(cat "$tmp/wrong")"

# The editor starts on it, with a font size from the command line too.
printf 'upgraded\n' >"$HOME/a.txt"
start_orvn -n -p -l -r -fontsize 80 "$HOME/a.txt"
kill -0 "$opid" 2>/dev/null || fail "the editor ended after its window appeared"

# A refused value ends the start, naming its line; so does a refused size on
# the command line. The running editor is left alone.
lines=$(wc -l <"$rc")
cp "$rc" "$tmp/good.rc"
echo "active_tab_colour = #12345" >>"$rc"
"$orvn" -o >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "a five-digit colour did not end the start"
grep -qF "$rc:$((lines + 1)): " "$tmp/err" || fail "the message does not name the line: $(cat "$tmp/err")"
grep -qF "Bad colour specification (#rrggbb), got: '#12345'" "$tmp/err" || fail "colour message: $(cat "$tmp/err")"
cp "$tmp/good.rc" "$rc"
"$orvn" -n -p -l -r -fontsize 0 "$HOME/a.txt" >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "-fontsize 0 did not end the start"
grep -qxF "fontsize out of range [1, 4320] : 0" "$tmp/err" || fail "-fontsize 0 said: $(cat "$tmp/err")"
kill -0 "$opid" 2>/dev/null || fail "a refused start ended the running editor"
echo PASS
