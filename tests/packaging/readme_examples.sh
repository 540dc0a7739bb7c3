#!/bin/sh
# The calling examples of the README are the files the archives ship: each
# ```bat block of the README is, byte for byte, the DOS TAGAREA.BAT or the
# Windows TAGAREA.CMD, and the DOS one is shown.  The OS/2 TAGAREA.CMD,
# which the README describes as the DOS file with its own name in the first
# REM line and ZOREK in place of ZOREK16, must be just that.
# usage: readme_examples.sh README DOS_BAT OS2_CMD WINDOWS_CMD
set -u
readme=$1 dos_bat=$2 os2_cmd=$3 windows_cmd=$4
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

# Every ```bat block into a file of its own: block.1, block.2, ...
awk -v dir="$tmp" '
    /^```bat$/ { n++; out = dir "/block." n; printf "" > out; next }
    /^```$/ && out != "" { close(out); out = ""; next }
    out != "" { print > out }
' "$readme"
blocks=$(find "$tmp" -name 'block.*' | sort)
[ -n "$blocks" ] || { echo "no bat blocks in $readme"; exit 1; }

status=0
for block in $blocks; do
    if ! cmp -s "$block" "$dos_bat" && ! cmp -s "$block" "$windows_cmd"; then
        echo "a bat block of $readme is no shipped file:"; cat "$block"; status=1
    fi
done
for shipped in "$dos_bat"; do
    found=no
    for block in $blocks; do cmp -s "$block" "$shipped" && found=yes; done
    [ $found = yes ] || { echo "$readme does not show $shipped as it ships"; status=1; }
done

sed -e '2s/TAGAREA\.BAT/TAGAREA.CMD/' -e 's/ZOREK16 /ZOREK /g' "$dos_bat" > "$tmp/os2.expected"
cmp -s "$tmp/os2.expected" "$os2_cmd" || {
    echo "$os2_cmd is not $dos_bat with its own name and ZOREK for ZOREK16, as $readme says:"
    diff "$tmp/os2.expected" "$os2_cmd"; status=1; }

[ $status -eq 0 ] && echo "the README's calling examples are the shipped files"
exit $status
