#!/bin/sh
# Builds the Debian package twice, a second apart, and compares the two;
# has lintian check it, pedantic; reads its control fields, its file list and
# its file dates; checks that the program in it is linked dynamically and
# hardened; unpacks it with dpkg-deb into a root of its own and tags an area
# in a sample BBS directory with the packaged zorek.
# usage: deb.sh CPACK CPACK_CONFIG WORK_DIR MAKE_SAMPLE MAN_PAGE LICENSE VERSION
#               MAINTAINER SOURCE_DIR ARCHITECTURE BANNER_FILE
# ARCHITECTURE is the Debian architecture the build made the package for.
# With ZOREK_RUNNER set (another machine's build), the packaged program and
# make_sample run under it.
set -u
cpack=$1 config=$2 work=$3 make_sample=$4 page=$5 license=$6 version=$7 maintainer=$8 source=$9
arch=${10} banner_file=${11}
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work" || exit 1
fail() { echo "$*"; exit 1; }

# build N: the package into $work/outN, with no SOURCE_DATE_EPOCH around:
# the build must bring its own.
build() {
    env -u SOURCE_DATE_EPOCH "$cpack" --config "$config" -G DEB -B "$work/out$1" \
        > "$work/cpack$1.log" 2>&1 || { cat "$work/cpack$1.log"; fail "cpack failed"; }
    set -- "$work/out$1"/*.deb
    [ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb, found: $*"
    echo "$1"
}
deb=$(build 1) || { echo "$deb"; exit 1; }
sleep 1.1
again=$(build 2) || { echo "$again"; exit 1; }
cmp "$deb" "$again" || fail "two builds of the package differ"
echo "built $(basename "$deb") twice, the same $(wc -c < "$deb") bytes:" \
     "$(sha256sum < "$deb" | cut -c1-16)"

# lintian, its most demanding, must have nothing to say.  As root it
# prints a warning about that before it starts, which is not about the
# package.
lintian -i -E --pedantic "$deb" > "$work/lintian.log" 2>&1
rc=$?
grep -vx 'running with root privileges is not recommended!' "$work/lintian.log" \
    > "$work/lintian.out"
[ $rc -eq 0 ] && [ ! -s "$work/lintian.out" ] || {
    cat "$work/lintian.out"; fail "lintian -i -E --pedantic: status $rc, or output"; }
echo "lintian -i -E --pedantic: nothing to say"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zorek ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture), not $arch"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer: $(field Maintainer), not $maintainer"
# Depends from the libraries linked: the C library, and not the C++ runtime.
depends=$(field Depends)
echo "$depends" | grep -q '^libc6 (>= [0-9.]*)' || fail "Depends: '$depends', without libc6"
echo "$depends" | grep -q 'libstdc++' && fail "Depends: '$depends', with the C++ runtime"
# A one-line summary, then a long description of at least one more line.
dpkg-deb -f "$deb" Description > "$work/description"
[ "$(sed -n 1p "$work/description")" != "" ] || fail "no one-line description"
[ "$(wc -l < "$work/description")" -ge 2 ] || fail "no long description"
grep -q '^ [^ ]' "$work/description" || fail "long description not indented"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort > "$work/files"
printf '%s\n' ./usr/bin/zorek ./usr/share/doc/zorek/changelog.gz ./usr/share/doc/zorek/copyright \
    ./usr/share/man/man1/zorek.1.gz > "$work/files.expected"
cmp -s "$work/files.expected" "$work/files" || {
    diff "$work/files.expected" "$work/files"; fail "the package holds other files"; }

# Every date in the package is the commit's (or SOURCE_DATE_EPOCH's).
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null)}
if [ -n "$epoch" ]; then
    date=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M')
    TZ=UTC dpkg-deb -c "$deb" | awk -v d="$date" '$4 " " $5 != d { print; bad = 1 } END { exit bad }' ||
        fail "files dated otherwise than $date"
    TZ=UTC ar tv "$deb" | awk -v d="$(TZ=UTC date -d "@$epoch" '+%b %-d %H:%M %Y')" \
        '{ m = $4 " " $5 " " $6 " " $7 } m != d { print; bad = 1 } END { exit bad }' ||
        fail "archive members dated otherwise than the commit"
    echo "every file dated $date UTC, the commit's time"
else
    echo "dates not checked: $source is no git checkout and SOURCE_DATE_EPOCH is not set"
fi

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
sh "$here/installed_docs.sh" "$root/usr/share" "$page" "$license" "$version" || exit 1
zorek=$root/usr/bin/zorek
[ -x "$zorek" ] || fail "packaged zorek is not executable"
# Linked dynamically, position-independent, with read-only relocations bound
# at start.
readelf -hldW "$zorek" > "$work/elf" || fail "readelf cannot read the packaged zorek"
grep -q 'Type: *DYN' "$work/elf" || fail "packaged zorek is not position-independent"
grep -q 'Requesting program interpreter' "$work/elf" || fail "packaged zorek is not dynamic"
grep -q 'GNU_RELRO' "$work/elf" || fail "packaged zorek has no read-only relocations"
grep -Eq 'BIND_NOW|Flags:.* NOW' "$work/elf" || fail "packaged zorek does not bind at start"
grep -q 'NEEDED.*libstdc++' "$work/elf" && fail "packaged zorek loads the C++ runtime"

bbs=$work/bbs
mkdir "$bbs" && ${ZOREK_RUNNER:-} "$make_sample" "$bbs" > /dev/null || fail "make_sample failed"
cp "$bbs/MTAG.BBS" "$work/MTAG.before"

# run EXPECTED_STATUS EXPECTED_OUTPUT: one run of the packaged zorek in the
# sample directory; nothing may go to standard error.
run() {
    (cd "$bbs" && ${ZOREK_RUNNER:-} "$zorek" /mlocal) > "$work/out.txt" 2> "$work/err.txt"
    rc=$?
    printf "$2" > "$work/out.expected"
    cmp -s "$work/out.expected" "$work/out.txt" || {
        echo "standard output:"; cat "$work/out.txt"; fail "expected: $2"; }
    [ -s "$work/err.txt" ] && { cat "$work/err.txt"; fail "unexpected standard error"; }
    [ $rc -eq "$1" ] || fail "status $rc, not $1"
}
banner="$(cat "$banner_file")\n"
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
