#!/bin/sh
# zorek.exe's own calls on the tag file while it tags an area, as Wine's
# relay channel shows every call the program makes into KERNEL32: the lock,
# the record's read, its write, FlushFileBuffers, the unlock and the close,
# one after another on the tag file's handle, with no other call on it in
# between.  The record must reach the file's storage before the unlock.
#   record_calls.sh WRAPPER ZOREK.EXE MAKE_SAMPLE
set -u
wrap=$1 exe=$2 make_sample=$3
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
"$make_sample" "$work" >/dev/null || { echo "make_sample failed"; exit 1; }
cd "$work" || exit 1
ZOREK_WINEDEBUG=+relay "$wrap" "$exe" /mnode2 >out 2>relay
status=$?
tr -d '\r' <out | grep -qx 'NODE2 now tagged\.' || {
  echo "FAIL: status $status, no \"NODE2 now tagged.\":"
  cat out
  exit 1
}
# The tag file's handle: the one its two-byte read (the record length) was
# asked of; the calls on it from that read on (the user file, closed
# before, may have had the same handle).
first=$(grep -n 'Call KERNEL32\.ReadFile([0-9a-f]*,[0-9a-f]*,00000002,' relay | head -n 1)
[ -n "$first" ] || { echo "FAIL: no two-byte read in the relay trace"; exit 1; }
handle=$(echo "$first" | sed 's/.*ReadFile(\([0-9a-f]*\),.*/\1/')
calls=$(tail -n +"${first%%:*}" relay |
  sed -n "s/.*Call KERNEL32\.\([A-Za-z]*\)($handle[,)].*/\1/p" | tr '\n' ' ')
expected="ReadFile LockFileEx SetFilePointer ReadFile SetFilePointer WriteFile FlushFileBuffers UnlockFileEx CloseHandle "
if [ "$calls" != "$expected" ]; then
  echo "FAIL: the calls on the tag file's handle $handle were"
  echo "  $calls"
  echo "expected"
  echo "  $expected"
  exit 1
fi
echo "on the tag file: $calls"
