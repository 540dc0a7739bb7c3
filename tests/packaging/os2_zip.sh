#!/bin/sh
# The OS/2 archive holds exactly ZOREK.EXE, ZOREK.TXT and TAGAREA.CMD, each
# as built and unpacking without error; both texts are CR LF, plain ASCII
# and within 79 columns, and ZOREK.TXT shows TAGAREA.CMD line for line.
# usage: os2_zip.sh ZIP EXE OS2_TEXT OS2_CMD WORK_DIR
set -u
zip=$1 exe=$2 text=$3 cmd=$4 work=$5
here=$(dirname "$0")
fail() { echo "$*"; exit 1; }
rm -rf "$work" && mkdir -p "$work" || exit 1

unzip -tq "$zip" || fail "$zip does not test clean"
unzip -Z1 "$zip" | sort > "$work/names"
printf 'TAGAREA.CMD\nZOREK.EXE\nZOREK.TXT\n' > "$work/names.expected"
cmp -s "$work/names.expected" "$work/names" || {
    diff "$work/names.expected" "$work/names"; fail "the archive holds other names"; }

(cd "$work" && unzip -q "$zip") || fail "unzip failed"
cmp "$exe" "$work/ZOREK.EXE" || fail "ZOREK.EXE in the archive differs from the build"
cmp "$text" "$work/ZOREK.TXT" || fail "ZOREK.TXT in the archive differs from the build"
cmp "$cmd" "$work/TAGAREA.CMD" || fail "TAGAREA.CMD in the archive differs from the build"
sh "$here/dos_text.sh" "$work/ZOREK.TXT" || exit 1
sh "$here/dos_text.sh" "$work/TAGAREA.CMD" || exit 1

# The example in the text, from its first line to its last, unindented.
first=$(head -n 1 "$work/TAGAREA.CMD" | tr -d '\r')
tr -d '\r' < "$work/ZOREK.TXT" | sed -n "/^  $first\$/,/^  :END\$/p" | sed 's/^  //' \
    > "$work/shown"
tr -d '\r' < "$work/TAGAREA.CMD" | cmp -s - "$work/shown" ||
    fail "ZOREK.TXT does not show TAGAREA.CMD as it is"
echo "$(basename "$zip"): ZOREK.EXE ($(wc -c < "$exe") bytes), ZOREK.TXT and TAGAREA.CMD"
