#!/bin/sh
# The documents of an install or of the Debian package, under SHARE: the man
# page and the changelog compressed as Debian wants them (the most, no name
# and no date in the gzip header), the changelog in Debian's format with this
# version on top, and a machine-readable copyright file that carries the
# licence's terms word for word.
# usage: installed_docs.sh SHARE MAN_PAGE LICENSE VERSION
set -u
share=$1 page=$2 license=$3 version=$4
fail() { echo "$*"; exit 1; }
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

# gzip_header FILE: flags, the four bytes of the date, extra flags; a file
# without name or date packed the most reads "00 00000000 02".
gzip_header() { od -An -tx1 -j3 -N6 "$1" | awk '{print $1, $2 $3 $4 $5, $6}'; }
for gz in "$share/man/man1/zorek.1.gz" "$share/doc/zorek/changelog.gz"; do
    [ -f "$gz" ] || fail "no $gz"
    gzip -t "$gz" || fail "$gz is no gzip file"
    [ "$(gzip_header "$gz")" = "00 00000000 02" ] ||
        fail "$gz: gzip header $(gzip_header "$gz"), not 00 00000000 02 (gzip -9n)"
done
zcat "$share/man/man1/zorek.1.gz" | cmp - "$page" || fail "installed man page differs"

zcat "$share/doc/zorek/changelog.gz" > "$tmp/changelog"
parsed=$(dpkg-parsechangelog -l "$tmp/changelog" 2> "$tmp/err") || {
    cat "$tmp/err"; fail "dpkg-parsechangelog cannot read the changelog"; }
[ ! -s "$tmp/err" ] || { cat "$tmp/err"; fail "dpkg-parsechangelog warns"; }
echo "$parsed" | grep -qx "Version: $version" || {
    echo "$parsed"; fail "the changelog's newest entry is not version $version"; }

copyright=$share/doc/zorek/copyright
head -n 1 "$copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$copyright: not in the machine-readable format"
grep -qx 'Copyright: 2026 the zorek developers' "$copyright" || fail "$copyright: no Copyright field"
sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed -e 's/^ //' -e 's/^\.$//' \
    > "$tmp/terms"
sed -n '/^Permission is hereby granted/,$p' "$license" > "$tmp/terms.expected"
[ -s "$tmp/terms.expected" ] || fail "$license holds no MIT terms"
cmp -s "$tmp/terms.expected" "$tmp/terms" || {
    diff "$tmp/terms.expected" "$tmp/terms"; fail "$copyright: the terms differ from $license"; }
