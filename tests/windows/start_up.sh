#!/bin/sh
# The start-up of zorek.exe on its own, as ARGV.EXE (which shows each
# argument in brackets, one a line, and ends with the argument count).
# Wine makes the Windows command line out of the arguments it is given,
# quoting them by the C runtimes' rule; the start-up must split that line
# back into the very same arguments.
#   start_up.sh WRAPPER ARGV.EXE
set -u
wrap=$1 exe=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0

# check TITLE ARG...
check() {
  title=$1
  shift
  : >"$work/expected"
  for a in "$@"; do printf '[%s]\r\n' "$a" >>"$work/expected"; done
  "$wrap" "$exe" "$@" >"$work/out" 2>"$work/err"
  status=$?
  sed 1d "$work/out" >"$work/got"  # argv[0], the program as Wine names it
  if ! cmp -s "$work/expected" "$work/got" || [ "$status" -ne $(($# + 1)) ]; then
    echo "FAIL $title: status $status, arguments:"
    od -c "$work/got"
    echo "expected:"
    od -c "$work/expected"
    failed=1
  else
    echo "ok   $title"
  fi
}

check none
check switches /mlocal /lC:\\BBS\\LASTUSER.BBS /tMTAG.BBS
check blanks_and_tabs "a b" "	tab" " "
check empty_arguments "" x ""
check quotes 'a"b' '"' '""' '"quoted"'
check backslashes 'C:\BBS\' '\\server\bbs' 'a\\b' '\'
check backslashes_before_quotes 'a\"b' 'a\\"b' '\\\"' 'x\'
check quoted_paths 'C:\My BBS\' 'C:\My BBS\\' 'say "hi" \'
check wildcards '*.BBS' '?TAG*'
exit $failed
