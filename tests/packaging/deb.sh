#!/bin/sh
# Builds the Debian package, reads its control fields and its file list,
# unpacks it with dpkg-deb into a root of its own and tags an area in a
# sample BBS directory with the packaged zorek.
# usage: deb.sh CPACK CPACK_CONFIG WORK_DIR MAKE_SAMPLE MAN_PAGE VERSION
set -u
cpack=$1 config=$2 work=$3 make_sample=$4 page=$5 version=$6
rm -rf "$work" && mkdir -p "$work" || exit 1
fail() { echo "$*"; exit 1; }

"$cpack" --config "$config" -G DEB -B "$work/out" > "$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"; fail "cpack failed"; }
set -- "$work"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb in $work/out, found: $*"
deb=$1
echo "built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zorek ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# A one-line summary, then a long description of at least one more line.
dpkg-deb -f "$deb" Description > "$work/description"
[ "$(sed -n 1p "$work/description")" != "" ] || fail "no one-line description"
[ "$(wc -l < "$work/description")" -ge 2 ] || fail "no long description"
grep -q '^ [^ ]' "$work/description" || fail "long description not indented"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort > "$work/files"
printf './usr/bin/zorek\n./usr/share/man/man1/zorek.1\n' > "$work/files.expected"
cmp -s "$work/files.expected" "$work/files" || {
    diff "$work/files.expected" "$work/files"; fail "the package holds other files"; }

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
cmp "$page" "$root/usr/share/man/man1/zorek.1" || fail "packaged man page differs"
zorek=$root/usr/bin/zorek
[ -x "$zorek" ] || fail "packaged zorek is not executable"

bbs=$work/bbs
mkdir "$bbs" && "$make_sample" "$bbs" > /dev/null || fail "make_sample failed"
cp "$bbs/MTAG.BBS" "$work/MTAG.before"

# run EXPECTED_STATUS EXPECTED_OUTPUT: one run of the packaged zorek in the
# sample directory; nothing may go to standard error.
run() {
    (cd "$bbs" && "$zorek" /mlocal) > "$work/out.txt" 2> "$work/err.txt"
    rc=$?
    printf "$2" > "$work/out.expected"
    cmp -s "$work/out.expected" "$work/out.txt" || {
        echo "standard output:"; cat "$work/out.txt"; fail "expected: $2"; }
    [ -s "$work/err.txt" ] && { cat "$work/err.txt"; fail "unexpected standard error"; }
    [ $rc -eq "$1" ] || fail "status $rc, not $1"
}
banner='ZOREK 1.0  Message area tagger\n'
run 0 "${banner}LOCAL now tagged.\n"

# The caller's record is record 1: its area list starts at 386 + 38.  The
# file must differ from before only by the entry 0x01 LOCAL written where
# the list's NUL stood (the new NUL lands on a byte that was NUL already).
list=$((386 + 38))
length=$(dd if="$work/MTAG.before" bs=1 skip=$list count=348 2>/dev/null |
         tr '\000' '\n' | head -n 1 | wc -c)
length=$((length - 1))
cp "$work/MTAG.before" "$work/MTAG.expected"
printf '\001LOCAL\000' |
    dd of="$work/MTAG.expected" bs=1 seek=$((list + length)) conv=notrunc 2>/dev/null
cmp "$work/MTAG.expected" "$bbs/MTAG.BBS" || fail "tag file not as expected after tagging"

run 0 "${banner}LOCAL already tagged.\n"
cmp "$work/MTAG.expected" "$bbs/MTAG.BBS" || fail "tag file changed by the second run"
echo "packaged zorek tagged LOCAL, then found it tagged"
