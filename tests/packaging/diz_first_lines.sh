#!/bin/sh
# A BBS file list shows the first line of each archive's FILE_ID.DIZ: no two
# archives may begin with the same line.
# usage: diz_first_lines.sh FILE_ID.DIZ...
set -u
[ $# -ge 2 ] || { echo "usage: diz_first_lines.sh FILE_ID.DIZ FILE_ID.DIZ..."; exit 2; }
repeated=$(for diz in "$@"; do head -n 1 "$diz" | tr -d '\r'; echo; done | sed '/^$/d' | sort | uniq -d)
if [ -n "$repeated" ]; then
    echo "more than one FILE_ID.DIZ begins with: $repeated"
    for diz in "$@"; do echo "$diz: $(head -n 1 "$diz")"; done
    exit 1
fi
echo "the $# FILE_ID.DIZ first lines differ"
