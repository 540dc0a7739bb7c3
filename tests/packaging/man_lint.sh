#!/bin/sh
# The man page must render without a single warning, by groff's strictest
# checks and by mandoc's linter down to its style notes.
# usage: man_lint.sh MAN_PAGE
set -u
page=$1
status=0

out=$(groff -ww -man -z "$page" 2>&1)
if [ $? -ne 0 ] || [ -n "$out" ]; then
    echo "groff -ww complains about $page:"; echo "$out"; status=1
fi

out=$(mandoc -T lint -W style "$page" 2>&1)
if [ $? -ne 0 ] || [ -n "$out" ]; then
    echo "mandoc -T lint complains about $page:"; echo "$out"; status=1
fi

# Every section a sysop looks for.
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES NOTES "REPORTING BUGS" \
               COPYRIGHT; do
    grep -qx "\.SH \"*$section\"*" "$page" || { echo "no section $section"; status=1; }
done

[ $status -eq 0 ] && echo "$page lints clean"
exit $status
