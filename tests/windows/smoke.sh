#!/bin/sh
# zorek.exe tags an area in a small BBS directory, twice: once appended and
# written back, once found there already; the files those of the sample
# generator, the console lines in CR LF after the banner the build wrote.
#   smoke.sh WRAPPER ZOREK.EXE MAKE_SAMPLE BANNER_FILE
set -u
wrap=$1 exe=$2 make_sample=$3 banner_file=$4
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The caller's list holds NETMAIL; tagged, it holds NETMAIL and LOCAL.
mkdir expected
"$make_sample" . NETMAIL >/dev/null || exit 1
"$make_sample" expected NETMAIL LOCAL >/dev/null || exit 1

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

banner="$(cat "$banner_file")\r\n"
run first_run 0 "${banner}LOCAL now tagged.\r\n" /mlocal
cmp MTAG.BBS expected/MTAG.BBS || { echo "FAIL first_run: MTAG.BBS not as expected"; failed=1; }
run second_run 0 "${banner}LOCAL already tagged.\r\n" /mLocal
cmp MTAG.BBS expected/MTAG.BBS || { echo "FAIL second_run: MTAG.BBS changed"; failed=1; }
exit $failed
