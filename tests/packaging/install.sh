#!/bin/sh
# cmake --install puts exactly the program and its man page in the prefix,
# and the installed program runs.
# usage: install.sh CMAKE BUILD_DIR WORK_DIR MAN_PAGE
set -u
cmake=$1 build=$2 work=$3 page=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 || {
    cat "$work/install.log"; exit 1; }

(cd "$prefix" && find . -type f -o -type l | sort) > "$work/installed"
printf './bin/zorek\n./share/man/man1/zorek.1\n' > "$work/expected"
if ! cmp -s "$work/expected" "$work/installed"; then
    echo "installed files differ from bin/zorek and share/man/man1/zorek.1:"
    diff "$work/expected" "$work/installed"
    exit 1
fi
[ -x "$prefix/bin/zorek" ] || { echo "bin/zorek is not executable"; exit 1; }
cmp "$page" "$prefix/share/man/man1/zorek.1" || exit 1

# With no arguments the installed program prints its banner and asks for
# an area.
"$prefix/bin/zorek" > "$work/out" 2> "$work/err"
rc=$?
printf 'ZOREK 1.0  Message area tagger\n' > "$work/out.expected"
printf 'No area to tag.  You must specify a /m parameter.\n' > "$work/err.expected"
cmp "$work/out.expected" "$work/out" && cmp "$work/err.expected" "$work/err" || exit 1
[ $rc -eq 2 ] || { echo "installed zorek without arguments: status $rc, not 2"; exit 1; }
echo "installed exactly bin/zorek and share/man/man1/zorek.1; zorek runs"
