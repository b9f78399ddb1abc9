#!/bin/sh
# A configuration that worked keeps working: a ~/.orvnrc holding every value
# that option_values.table accepts (the last of each option is the one kept:
# fontsize 80, click_interval 30, a one-line window, #fff colours, ...) lists
# those values and starts the real editor, also with -fontsize 80 on the
# command line; a value the table refuses ends the start with status 1 and
# names the file and line. So does one holding what the build before the
# option ranges took (previous_build_values.table).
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
echo "active_tab_colour = #xyz" >>"$rc"
"$orvn" -o >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "a colour without digits did not end the start"
grep -qF "$rc:$((lines + 1)): " "$tmp/err" || fail "the message does not name the line: $(cat "$tmp/err")"
grep -qF "Bad colour specification (#rrggbb), got: '#xyz'" "$tmp/err" || fail "colour message: $(cat "$tmp/err")"
cp "$tmp/good.rc" "$rc"
"$orvn" -n -p -l -r -fontsize 0 "$HOME/a.txt" >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "-fontsize 0 did not end the start"
grep -qxF "fontsize out of range [1, 4320] : 0" "$tmp/err" || fail "-fontsize 0 said: $(cat "$tmp/err")"
kill -0 "$opid" 2>/dev/null || fail "a refused start ended the running editor"

# What the build before the ranges started with starts now, with the values
# that build read (previous_build_values.table, generated from it): every
# value it took that option_values.table does not refuse as one that cannot
# work, in one ~/.orvnrc, written as users wrote them (a mode's options with
# "=" too).
previous="$(dirname "$table")/previous_build_values.table"
refused() { grep -v '^#' "$table" | grep ' | ! ' | sed 's/ | ! .*$//'; }
refused >"$tmp/refused"
grep -v '^#' "$previous" | grep ' | = ' | while IFS= read -r row; do
  grep -qxF "${row% | = *}" "$tmp/refused" || printf '%s\n' "$row"
done >"$tmp/taken"
[ "$(wc -l <"$tmp/taken")" -gt 60 ] || fail "the generated table was not read: $(head -n 3 "$tmp/taken")"
rm "$rc"
"$orvn" -o >/dev/null 2>&1 || fail "the built-in configuration was not written again"
grep -v '^mode:' "$tmp/taken" | sed 's/ | \(.*\) | = .*$/ = \1/' >>"$rc"
{
  echo "defmode Upgraded : C {"
  grep '^mode:' "$tmp/taken" | sed 's/^mode:\(.*\) | \(.*\) | = .*$/\t\1 = \2/'
  echo "}"
  printf 'defmode Text {\n\twrap_column = -1\n}\n'
} >>"$rc"
"$orvn" -o >"$tmp/listing" 2>"$tmp/err" || fail "-o refused what the previous build started with: $(cat "$tmp/err")"
# The last value of each global option, as that build listed it ("#rgb"
# colours aside: they are read with each digit doubled now; the listing
# shows no underline look; the second number of wheel_acceleration is the
# one an earlier line set).
grep -v '^mode:\|^wheel_acceleration ' "$tmp/taken" | grep -v ' | [^|]*#[0-9a-fA-F]\{3\}\([^0-9a-fA-F][^|]*\)\{0,1\} | ' |
  sed 's/ | .* | = / /; s/ \[.*\]$//' | awk '{ last[$1] = substr($0, length($1) + 2) } END { for (o in last) print o "\t" last[o] }' |
  while IFS='	' read -r option text; do
    grep -qx " *$option = $text" "$tmp/listing" || echo "$option: wanted '$text', listed '$(grep " $option = " "$tmp/listing")'"
  done >"$tmp/wrong"
[ -s "$tmp/wrong" ] && fail "values not as the previous build read them: $(cat "$tmp/wrong")"
for want in "background = #0000ff" "wheel_acceleration = 3 [0-9]*"; do
  grep -q "^ *$want\$" "$tmp/listing" || fail "$want not listed: $(grep "${want%% =*} =" "$tmp/listing")"
done
end_process "$opid"
start_orvn -n -p -l -r "$HOME/a.txt"
kill -0 "$opid" 2>/dev/null || fail "the editor ended after its window appeared on the previous build's values"
echo PASS
