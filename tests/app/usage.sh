#!/bin/sh
# An unknown switch prints the usage text, byte for byte, and exits 1.
orvn="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
HOME="$tmp" "$orvn" -x 2>"$tmp/err" >"$tmp/out"
status=$?
[ "$status" = 1 ] || { echo "exit status $status, expected 1"; exit 1; }
printf 'Usage: orvn [options] [file1 ... fileN]\n\nGeneral options:\n  [-b/-de(bug)]\t\tuse an alternate port number\n  [-g [WxH][+-X+-Y]]\twindow size and position\n  [-i/I]\t\tdisplay info on previously edited files\n  [-D f1 f2]\t\tpop the diff window for f1 and f2\n  [-o(ptions)]\t\tdisplay global options values\n  [-s str]\t\tgo to the first occurrence of '"'"'str'"'"'\n  [-u(pdate) prj [v]]\tupdate the files of the project to version v or last\n  [-v(iew)]\t\tdisplay variables values\n  [-w[ait]]\t\treturns when the window is closed\n\nClient mode options:\n  [-f(undmd) file(s)]\tforce fundamental mode\n  [-q(uit)]\t\tterminate the orvn server\n\nServer mode options:\n  [-a(lt-display)]\tuse an alternate set of colours\n  [-d(aemon)\t\tforce the server mode\n  [-n(o-fork)]\t\treturns when the server terminate\n  [-no-or(vnrc)]\tuse the built-in _orvnrc\n  [-p/-no-splash]\tdo not show the splash screen\n  [-l/-no-launch-icon]\tdo not show the orvn icon\n  [-r/-no-r(eopen)]\tdo not open the previous windows\n  [-f(ontsize) size]\tdefault size of the fonts\n' > "$tmp/expected"
cmp "$tmp/expected" "$tmp/err" || { echo "usage text differs"; diff "$tmp/expected" "$tmp/err"; exit 1; }
[ -s "$tmp/out" ] && { echo "nothing belongs on standard output"; exit 1; }
# Nothing was created in the home folder for a bad switch.
[ -z "$(ls -A "$tmp" | grep -v '^err$' | grep -v '^out$' | grep -v '^expected$')" ] || { echo "files left in HOME"; ls -A "$tmp"; exit 1; }
exit 0
