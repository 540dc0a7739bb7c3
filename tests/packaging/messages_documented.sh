#!/bin/sh
# Every line the program can print (each string literal in its sources that
# ends in a newline, split at the newlines inside it) must stand on a line
# of its own, byte for byte, in the rendered man page and in a sysop's
# ZOREK.TXT (the DOS, OS/2 or Windows one).
# usage: messages_documented.sh MAN_PAGE SYSOP_TEXT PROGRAM_SOURCE...
set -u
page=$1 text=$2
shift 2
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

grep -oh '"\([^"\\]\|\\.\)*\\n"' "$@" |
    sed -e 's/^"//' -e 's/\\n"$//' -e 's/\\"/"/g' -e 's/\\n/\
/g' | sort -u > "$tmp/messages"
count=$(wc -l < "$tmp/messages")
if [ "$count" -eq 0 ]; then
    echo "no messages found in $*"; exit 1
fi

# The man page as plain text, on long lines so that no message is broken.
groff -man -Tascii -rLL=300n -rHY=0 -P-cbou "$page" | sed 's/^ *//' > "$tmp/man.txt"
tr -d '\r' < "$text" | sed 's/^ *//' > "$tmp/text.txt"

status=0
while IFS= read -r message; do
    grep -qxF -- "$message" "$tmp/man.txt" || {
        echo "not in the man page $page as a line of its own: $message"; status=1; }
    grep -qxF -- "$message" "$tmp/text.txt" || {
        echo "not in the sysop's text $text as a line of its own: $message"; status=1; }
done < "$tmp/messages"
[ $status -eq 0 ] && echo "all $count messages documented"
exit $status
