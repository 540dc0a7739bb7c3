#!/bin/sh
# The DOS archive holds exactly ZOREK16.COM and ZOREK.TXT, both as built,
# under their 8.3 names, and unpacks without error.
# usage: dos_zip.sh ZIP COM DOS_TEXT WORK_DIR
set -u
zip=$1 com=$2 text=$3 work=$4
here=$(dirname "$0")
fail() { echo "$*"; exit 1; }
rm -rf "$work" && mkdir -p "$work" || exit 1

unzip -tq "$zip" || fail "$zip does not test clean"
unzip -Z1 "$zip" | sort > "$work/names"
printf 'ZOREK.TXT\nZOREK16.COM\n' > "$work/names.expected"
cmp -s "$work/names.expected" "$work/names" || {
    diff "$work/names.expected" "$work/names"; fail "the archive holds other names"; }

(cd "$work" && unzip -q "$zip") || fail "unzip failed"
cmp "$com" "$work/ZOREK16.COM" || fail "ZOREK16.COM in the archive differs from the build"
cmp "$text" "$work/ZOREK.TXT" || fail "ZOREK.TXT in the archive differs from the build"
sh "$here/dos_text.sh" "$work/ZOREK.TXT" || exit 1
echo "$(basename "$zip"): ZOREK16.COM ($(wc -c < "$com") bytes) and ZOREK.TXT"
