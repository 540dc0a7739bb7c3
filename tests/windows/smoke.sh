#!/bin/sh
# zorek.exe tags an area in a small BBS directory, twice: once appended and
# written back, once found there already; the files as the native tests
# make them, the console lines in CR LF.
#   smoke.sh WRAPPER ZOREK.EXE
set -u
wrap=$1 exe=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# zeros FILE SIZE, then put FILE OFFSET TEXT: a file of zero bytes with
# text (printf escapes allowed) at the offsets given.
zeros() { head -c "$2" /dev/zero >"$1"; }
put() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null; }

zeros LASTUSER.BBS 240
put LASTUSER.BBS 0 'Lee Baker'
put LASTUSER.BBS 108 '\001\000'  # the caller's record in MTAG.BBS
# Three records of 386 bytes: struct_len 386 (0x0182), name at 2, areas at 38.
zeros MTAG.BBS 1158
for i in 0 1 2; do put MTAG.BBS $((i * 386)) '\202\001'; done
put MTAG.BBS 2 'Kim Archer'
put MTAG.BBS 38 '\001LOCAL'
put MTAG.BBS 388 'Lee Baker'
put MTAG.BBS 424 '\001NETMAIL'
put MTAG.BBS 774 'Pat Chen'
put MTAG.BBS 810 '\001SYSOP'
cp MTAG.BBS expected.BBS
put expected.BBS 432 '\001LOCAL'

failed=0
# run TITLE STATUS STDOUT ARG...
run() {
  title=$1 want_status=$2 want_out=$3
  shift 3
  "$wrap" "$exe" "$@" >out 2>err
  status=$?
  if [ "$status" -eq 77 ] && grep -q '^skipped:' err; then
    cat err
    exit 0
  fi
  printf "$want_out" >want
  if [ "$status" -ne "$want_status" ] || ! cmp -s want out || [ -s err ]; then
    echo "FAIL $title: status $status"
    od -c out
    cat err
    failed=1
  else
    echo "ok   $title"
  fi
}

banner='ZOREK 1.0  Message area tagger\r\n'
run first_run 0 "${banner}LOCAL now tagged.\r\n" /mlocal
cmp MTAG.BBS expected.BBS || { echo "FAIL first_run: MTAG.BBS not as expected"; failed=1; }
run second_run 0 "${banner}LOCAL already tagged.\r\n" /mLocal
cmp MTAG.BBS expected.BBS || { echo "FAIL second_run: MTAG.BBS changed"; failed=1; }
exit $failed
