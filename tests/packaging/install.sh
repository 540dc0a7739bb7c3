#!/bin/sh
# cmake --install, plain and with --strip, puts exactly the program, its
# compressed man page, the copyright file and the changelog in the prefix;
# the program is stripped, of its .comment section too, and runs.
# usage: install.sh CMAKE BUILD_DIR WORK_DIR MAN_PAGE LICENSE VERSION BANNER_FILE
# With ZOREK_RUNNER set (another machine's build), the program runs under it.
set -u
cmake=$1 build=$2 work=$3 page=$4 license=$5 version=$6 banner_file=$7
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work" || exit 1
fail() { echo "$*"; exit 1; }

# installed_as PREFIX [--strip]: one install, checked.
installed_as() {
    prefix=$1
    shift
    "$cmake" --install "$build" --prefix "$prefix" "$@" > "$work/install.log" 2>&1 || {
        cat "$work/install.log"; fail "cmake --install $* failed"; }
    (cd "$prefix" && find . -type f -o -type l | sort) > "$work/installed"
    printf '%s\n' ./bin/zorek ./share/doc/zorek/changelog.gz ./share/doc/zorek/copyright \
        ./share/man/man1/zorek.1.gz > "$work/expected"
    cmp -s "$work/expected" "$work/installed" || {
        diff "$work/expected" "$work/installed"; fail "installed files differ ($*)"; }
    sh "$here/installed_docs.sh" "$prefix/share" "$page" "$license" "$version" || exit 1

    zorek=$prefix/bin/zorek
    [ -x "$zorek" ] || fail "bin/zorek is not executable"
    sections=$(readelf -SW "$zorek") || fail "readelf cannot read bin/zorek"
    for section in .symtab .comment; do
        echo "$sections" | grep -qF " $section " && fail "bin/zorek keeps its $section section ($*)"
    done

    # With no arguments the installed program prints its banner and asks
    # for an area.
    ${ZOREK_RUNNER:-} "$zorek" > "$work/out" 2> "$work/err"
    rc=$?
    cp "$banner_file" "$work/out.expected"
    printf 'No area to tag.  You must specify a /m parameter.\n' > "$work/err.expected"
    cmp "$work/out.expected" "$work/out" && cmp "$work/err.expected" "$work/err" || exit 1
    [ $rc -eq 2 ] || fail "installed zorek without arguments: status $rc, not 2"
}
installed_as "$work/plain"
installed_as "$work/stripped" --strip
cmp "$work/plain/bin/zorek" "$work/stripped/bin/zorek" ||
    fail "cmake --install and cmake --install --strip give different programs"
echo "installed bin/zorek (stripped, $(wc -c < "$work/plain/bin/zorek") bytes), the man page," \
     "copyright and changelog; zorek runs"
