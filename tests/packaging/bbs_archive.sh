#!/bin/sh
# One BBS archive as a sysop and an upload checker see it: exactly the names
# expected, in sorted order, all 8.3 in capitals; the program as built; every
# other file a DOS text (CR LF, printable ASCII, within 79 columns);
# FILE_ID.DIZ of at most 10 lines of at most 45 columns, the first naming
# the program, its version and its purpose; LICENSE.TXT the licence; the
# batch file the one the sysop's text shows; every file dated the commit's
# time.  Then the archive is packed again by its recipe, a second later,
# into another directory: it must come out the same, byte for byte.
# usage: bbs_archive.sh ZIP PROGRAM NAMES RECIPE PACK_SCRIPT CMAKE LICENSE VERSION
#                       SOURCE_DIR WORK_DIR
# (PROGRAM: the program as built, or NAME=FILE where the archive holds it
# under another name; NAMES: the expected names, comma-separated)
set -u
zip=$1 program=$2 names=$3 recipe=$4 pack=$5 cmake=$6 license=$7 version=$8 source=$9
work=${10}
here=$(dirname "$0")
zipname=$(basename "$zip")
fail() { echo "$zipname: $*"; exit 1; }
rm -rf "$work" && mkdir -p "$work/files" || exit 1

unzip -tq "$zip" > "$work/unzip.log" 2>&1 || { cat "$work/unzip.log"; fail "does not test clean"; }
unzip -Z1 "$zip" > "$work/names"
echo "$names" | tr ',' '\n' | LC_ALL=C sort > "$work/names.expected"
cmp -s "$work/names.expected" "$work/names" || {
    echo "expected, in this order:"; cat "$work/names.expected"; echo "found:"; cat "$work/names"
    fail "other names, or another order"; }
LC_ALL=C grep -vxE '[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?' "$work/names" &&
    fail "names above are not 8.3 in capitals"
(cd "$work/files" && unzip -q "$zip") || fail "unzip failed"

case $program in
    *=*) program_name=${program%%=*} program=${program#*=} ;;
    *) program_name=$(basename "$program") ;;
esac
cmp "$program" "$work/files/$program_name" || fail "$program_name differs from the build"
for name in $(cat "$work/names"); do
    [ "$name" = "$program_name" ] && continue
    sh "$here/dos_text.sh" "$work/files/$name" > "$work/text.log" ||
        { cat "$work/text.log"; fail "$name breaks the rules for DOS text"; }
done

diz=$work/files/FILE_ID.DIZ
[ -f "$diz" ] || fail "no FILE_ID.DIZ"
tr -d '\r' < "$diz" > "$work/diz"
[ "$(wc -l < "$work/diz")" -le 10 ] || fail "FILE_ID.DIZ has more than 10 lines"
awk 'length($0) > 45 { print; bad = 1 } END { exit bad }' "$work/diz" ||
    fail "FILE_ID.DIZ lines above are longer than 45 columns"
head -n 1 "$work/diz" | grep -qE "^ZOREK $version[ ,:-].*[a-z]{4,}.* [a-z]{4,}" ||
    fail "FILE_ID.DIZ's first line is not 'ZOREK $version' and a purpose: $(head -n 1 "$work/diz")"

[ -f "$work/files/LICENSE.TXT" ] || fail "no LICENSE.TXT"
sed 's/$/\r/' "$license" | cmp -s - "$work/files/LICENSE.TXT" ||
    fail "LICENSE.TXT is not the licence with CR LF line ends"

# The ready batch file is the one that the sysop's text shows, two spaces in.
batch=$(grep -xE 'TAGAREA\.(BAT|CMD)' "$work/names") || fail "no TAGAREA.BAT or TAGAREA.CMD"
texts=$(grep -E '\.TXT$' "$work/names" | grep -vx LICENSE.TXT)
[ -n "$texts" ] || fail "no sysop's text"
tr -d '\r' < "$work/files/$batch" | sed 's/^/  /' > "$work/batch"
found=no
for text in $texts; do
    tr -d '\r' < "$work/files/$text" > "$work/text"
    first=$(head -n 1 "$work/batch")
    lines=$(wc -l < "$work/batch")
    grep -nxF -- "$first" "$work/text" | cut -d: -f1 | while read -r at; do
        tail -n +"$at" "$work/text" | head -n "$lines" | cmp -s - "$work/batch" && echo same
    done | grep -q same && found=$text
done
[ "$found" != no ] || fail "$batch is not the batch file that $texts shows"

# Every file dated the commit's time (or SOURCE_DATE_EPOCH's), to the two
# seconds that a zip can tell.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null)}
if [ -n "$epoch" ]; then
    TZ=UTC unzip -ZT "$zip" | awk 'NF == 8 && $7 ~ /^[0-9]+\.[0-9]+$/ { print $7, $8 }' \
        > "$work/dates"
    [ "$(wc -l < "$work/dates")" -eq "$(wc -l < "$work/names")" ] || {
        TZ=UTC unzip -ZT "$zip"; fail "cannot read the dates"; }
    while read -r stamp name; do
        at=$(TZ=UTC date -d "$(echo "$stamp" |
            sed -E 's/^(....)(..)(..)\.(..)(..)(..)$/\1-\2-\3 \4:\5:\6/')" +%s) ||
            fail "date $stamp of $name unreadable"
        [ $((at - epoch)) -ge -1 ] && [ $((at - epoch)) -le 1 ] ||
            fail "$name dated $stamp, not at $(TZ=UTC date -d "@$epoch") (built before the last commit?)"
    done < "$work/dates"
    dated="every file dated $(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S') UTC"
else
    dated="dates not checked: $source is no git checkout and SOURCE_DATE_EPOCH is not set"
fi

sleep 1.1
"$cmake" -DRECIPE="$recipe" -DZIP="$work/again.zip" -DSTAGE="$work/stage" -P "$pack" ||
    fail "packing again failed"
cmp "$zip" "$work/again.zip" || fail "packed again, a second later, it differs"
echo "$zipname: $(tr '\n' ' ' < "$work/names")($(wc -c < "$zip") bytes," \
     "sha256 $(sha256sum < "$zip" | cut -c1-16), the same when packed again); $dated"
