#!/bin/sh
# The Windows archive holds exactly zorek.exe, ZOREK.TXT and TAGAREA.CMD,
# all as built, and unpacks without error; both texts have CR LF line ends.
# usage: windows_zip.sh ZIP EXE TEXT CMD WORK_DIR
set -u
zip=$1 exe=$2 text=$3 cmd=$4 work=$5
here=$(dirname "$0")
fail() { echo "$*"; exit 1; }
rm -rf "$work" && mkdir -p "$work" || exit 1

unzip -tq "$zip" || fail "$zip does not test clean"
unzip -Z1 "$zip" | LC_ALL=C sort > "$work/names"
printf 'TAGAREA.CMD\nZOREK.TXT\nzorek.exe\n' > "$work/names.expected"
cmp -s "$work/names.expected" "$work/names" || {
    diff "$work/names.expected" "$work/names"; fail "the archive holds other names"; }

(cd "$work" && unzip -q "$zip") || fail "unzip failed"
cmp "$exe" "$work/zorek.exe" || fail "zorek.exe in the archive differs from the build"
cmp "$text" "$work/ZOREK.TXT" || fail "ZOREK.TXT in the archive differs from the build"
cmp "$cmd" "$work/TAGAREA.CMD" || fail "TAGAREA.CMD in the archive differs from the build"
sh "$here/dos_text.sh" "$work/ZOREK.TXT" || exit 1
sh "$here/dos_text.sh" "$work/TAGAREA.CMD" || exit 1
# The text shows the script as it is shipped.
tr -d '\r' < "$work/TAGAREA.CMD" | sed 's/^/  /' > "$work/cmd.indented"
tr -d '\r' < "$work/ZOREK.TXT" | grep -F -x -f "$work/cmd.indented" | cmp -s - "$work/cmd.indented" ||
    fail "ZOREK.TXT does not show TAGAREA.CMD as shipped"
echo "$(basename "$zip"): zorek.exe ($(wc -c < "$exe") bytes), ZOREK.TXT and TAGAREA.CMD"
