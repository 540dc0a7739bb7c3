#!/bin/sh
# ZOREK.TXT as a DOS, OS/2 or Windows sysop reads it: every line ends in
# CR LF, the text is plain printable ASCII (no code page surprises) and fits
# 80 columns.
# usage: dos_text.sh TEXT
set -u
text=$1
[ -s "$text" ] || { echo "$text is missing or empty"; exit 1; }
LC_ALL=C awk '
    { lines++ }
    !/\r$/ { print FILENAME ":" NR ": line does not end in CR LF"; bad = 1 }
    { sub(/\r$/, "") }
    /[^ -~]/ { print FILENAME ":" NR ": byte outside printable ASCII"; bad = 1 }
    length($0) > 79 { print FILENAME ":" NR ": longer than 79 columns"; bad = 1 }
    END { if (!bad) print lines " lines, all CR LF, ASCII, within 79 columns"; exit bad }
' "$text" || exit 1
# awk splits at LF only: a file that does not end in LF has a last line
# without its line end.
[ "$(tail -c 2 "$text" | od -An -tx1 | tr -d ' ')" = "0d0a" ] || {
    echo "$text does not end in CR LF"; exit 1; }
